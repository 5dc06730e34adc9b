// placeholder until the toolkit lands
#include "orvui.h"
