#include "telegram/td_json.h"
