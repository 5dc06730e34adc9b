// placeholder until the tool lands; delete once tool/ has sources
#include "orvix.h"
