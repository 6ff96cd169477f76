#include "textio/fixed_fields.h"
