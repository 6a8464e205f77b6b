// CSDKWorkEnvironment: the environment probe of the SDK start; on this platform it reports nothing.
#pragma once

class CSDKWorkEnvironment {
public:
    void getcpuidex(unsigned* aRegisters, unsigned aLeaf, unsigned aSubLeaf);
    void getcpuid(unsigned* aRegisters, unsigned aLeaf);
    void getWindowVersion() {}
    void getMemory() {}
    void getMetrics() {}
    // Logs the processor brand when the probe reports one.
    void cpu_getbrand();
};
