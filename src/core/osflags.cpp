#include "core/osflags.h"
