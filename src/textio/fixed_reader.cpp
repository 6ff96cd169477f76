#include "textio/fixed_reader.h"
