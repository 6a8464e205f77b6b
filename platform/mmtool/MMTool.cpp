#include "MMTool.h"

MMTResult InitMMTool() {
    return MMT_OK;
}
