package com.norvale.testsupport;

import java.nio.charset.Charset;

/** Counting checks for the JVM tests: each prints its outcome; failures decide the exit code. */
public final class Checks {
    private int checks;
    private int failures;

    public void check(boolean ok, String what) {
        checks++;
        if (!ok) failures++;
        System.out.println((ok ? "  ok   " : "  FAIL ") + what);
    }

    public void equal(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + ": expected <" + expected + "> got <" + actual + ">");
    }

    /** The first {@code length[0]} bytes of a result array as text. */
    public static String text(byte[] buffer, int[] length, Charset cs) {
        int n = Math.max(0, Math.min(length[0], buffer.length));
        return new String(buffer, 0, n, cs);
    }

    /** Prints the summary and exits: 0 when every check passed. */
    public void finish(String name) {
        System.out.println(name + ": " + checks + " checks, " + failures + " failed");
        System.exit(failures == 0 && checks > 0 ? 0 : 1);
    }
}
