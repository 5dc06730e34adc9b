// placeholder until the tool lands
#include "orvix.h"
