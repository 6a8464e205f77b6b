package com.vedezadodu.test;

import java.util.Objects;

// The harness's checks: a failed one ends the scenario's JVM with status 1.
public final class Check {
    private Check() {}

    public static void that(boolean condition, String what) {
        if (!condition) throw new AssertionError(what);
    }

    public static void equal(Object expected, Object actual, String what) {
        that(Objects.equals(expected, actual), what + ": expected <" + expected + "> got <" + actual + ">");
    }

    public interface Case {
        void run() throws Exception;
    }

    // Runs the named cases in order and exits 0 only when all passed.
    public static void run(String[] names, Case[] cases) {
        int failed = 0;
        for (int i = 0; i < cases.length; ++i) {
            try {
                cases[i].run();
                System.out.println("PASS " + names[i]);
            } catch (Throwable t) {
                ++failed;
                System.out.println("FAIL " + names[i] + ": " + t);
                t.printStackTrace(System.out);
            }
        }
        System.exit(failed == 0 ? 0 : 1);
    }

    // Waits until the condition holds, at most the given time.
    public static void within(long millis, java.util.function.BooleanSupplier condition, String what)
        throws InterruptedException {
        long end = System.nanoTime() + millis * 1_000_000L;
        while (!condition.getAsBoolean()) {
            that(System.nanoTime() < end, "not within " + millis + " ms: " + what);
            Thread.sleep(5);
        }
    }
}
