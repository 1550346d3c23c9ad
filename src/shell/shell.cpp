#include "shell/shell.h"
namespace tavlio::shell { int run(int, char**) { return 0; } }
