#include "textio/free_form_writer.h"
