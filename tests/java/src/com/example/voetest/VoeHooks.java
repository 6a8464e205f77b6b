package com.example.voetest;

// Test-only natives of libvoejnihooks: the Java VM as libQvVoeJni stored it and as this JVM gives it.
public final class VoeHooks {
    private VoeHooks() {}

    static {
        System.load(System.getProperty("voejni.hooks"));
    }

    // The value of g_jVM in the loaded library at that path, 0 when it is not loaded.
    public static native long libraryVm(String libraryPath);
    public static native long ownVm();
}
