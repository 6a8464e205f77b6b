/*
 * Assembles the processor brand from CPUID registers for the log; the register readers are empty
 * here, so the zeros remain and cpu_getbrand returns before logging.
 */
#include "SDKWorkEnvironment.h"

#include <string.h>

#include "RtLog.h"

void CSDKWorkEnvironment::getcpuidex(unsigned*, unsigned, unsigned) {}

void CSDKWorkEnvironment::getcpuid(unsigned*, unsigned) {}

void CSDKWorkEnvironment::cpu_getbrand() {
    unsigned registers[4] = {0, 0, 0, 0};
    getcpuid(registers, 0x80000000u);
    if (registers[0] < 0x80000004u) return;
    // Three leaves of 16 bytes fill 48, and the 49th byte stays zero to end the text.
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned part[4] = {0, 0, 0, 0};
        getcpuid(part, 0x80000002u + leaf);
        memcpy(brand + leaf * 16, part, sizeof(part));
    }
    RT_INFO_TRACE("SDK work environment CPU version:" << brand);
}
