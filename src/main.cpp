#include <unistd.h>

#include <cstring>
#include <iostream>

#include "platform/teacher_code.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  // The school's IT makes the teacher code's hash for the exam profile; no window.
  if (argc == 2 && std::strcmp(argv[1], "--hash-teacher-code") == 0)
    return tavlio::platform::run_hash_teacher_code(std::cin, std::cout, std::cerr, isatty(STDIN_FILENO));
  return tavlio::shell::run(argc, argv);
}
