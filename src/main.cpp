#include "convert/run.h"

int main() { return convert::run_program(1, 2); }
