#include "csoundcompat.h"
