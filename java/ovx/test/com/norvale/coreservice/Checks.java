package com.norvale.coreservice;

/** Checks for the JVM tests: each prints its outcome; failures decide the exit code. */
final class Checks {
    private int checks;
    private int failures;

    void check(boolean ok, String what) {
        checks++;
        if (!ok) failures++;
        System.out.println((ok ? "  ok   " : "  FAIL ") + what);
    }

    void equal(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + ": expected <" + expected + "> got <" + actual + ">");
    }

    /** Prints the summary and exits: 0 when every check passed. */
    void finish(String name) {
        System.out.println(name + ": " + checks + " checks, " + failures + " failed");
        System.exit(failures == 0 && checks > 0 ? 0 : 1);
    }
}
