// placeholder until the tool lands
#include "orvui.h"
