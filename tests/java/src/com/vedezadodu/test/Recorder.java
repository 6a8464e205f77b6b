package com.vedezadodu.test;

import java.util.Arrays;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

// Base of the harness's callback objects: each call is recorded with its arguments and whether it
// ran on the bridge's main worker thread, for the tests to poll with a time limit.
public class Recorder {
    public static final class Event {
        public final String name;
        public final Object[] args;
        public final boolean onMainWorkerThread;

        Event(String name, Object[] args, boolean onMainWorkerThread) {
            this.name = name;
            this.args = args;
            this.onMainWorkerThread = onMainWorkerThread;
        }

        @Override
        public String toString() {
            return name + Arrays.deepToString(args) + (onMainWorkerThread ? "@main" : "@other");
        }
    }

    private final BlockingQueue<Event> events = new LinkedBlockingQueue<>();
    // Run inside the next callback, after it was recorded (a native called from a callback).
    public volatile Runnable insideNext;

    protected void record(String name, Object... args) {
        events.add(new Event(name, args, Hooks.onMainWorkerThread()));
        Runnable action = insideNext;
        insideNext = null;
        if (action != null) action.run();
    }

    // The next event, or null after the time limit.
    public Event poll(long millis) throws InterruptedException {
        return events.poll(millis, TimeUnit.MILLISECONDS);
    }

    // The first event of that name within the time limit, the others before it passed over.
    public Event await(String name, long millis) throws InterruptedException {
        long end = System.nanoTime() + millis * 1_000_000L;
        for (long left = millis; left > 0; left = (end - System.nanoTime()) / 1_000_000L) {
            Event event = poll(left);
            if (event != null && event.name.equals(name)) return event;
        }
        throw new AssertionError("no " + name + " within " + millis + " ms");
    }

    // The next event, which must be the named one within the time limit.
    public Event expect(String name, long millis) throws InterruptedException {
        Event event = poll(millis);
        Check.that(event != null && event.name.equals(name),
                   "expected " + name + ", got " + (event == null ? "nothing" : event.toString()));
        return event;
    }
}
