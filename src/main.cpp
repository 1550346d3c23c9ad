#include "shell/shell.h"

int main(int argc, char** argv) { return tavlio::shell::run(argc, argv); }
