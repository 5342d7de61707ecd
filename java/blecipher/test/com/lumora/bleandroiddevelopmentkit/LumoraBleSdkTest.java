package com.lumora.bleandroiddevelopmentkit;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Random;

/**
 * Loads libblecipher from the build directory (property {@code ovx.build.dir}) into a real
 * JVM and checks every native against a reference of the cipher written here. The round
 * addend and the key text are build settings, read from the build's CMakeCache.txt.
 */
public final class LumoraBleSdkTest {
    private static int failures = 0;
    private static int checks = 0;

    private static void check(boolean ok, String what) {
        checks++;
        if (!ok) {
            failures++;
            System.out.println("  FAIL " + what);
        }
    }

    private static void checkEquals(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + ": expected <" + expected + "> got <" + actual + ">");
    }

    // --- reference cipher (32-bit wrapping arithmetic, logical right shift) ---
    private final int addend;

    private LumoraBleSdkTest(int addend) {
        this.addend = addend;
    }

    private static int mix(int t) {
        return t + ((t << 3) ^ (t >>> 4));
    }

    private int[] encrypt(int x, int y, int[] seed) {
        int k0 = seed[0] & 0xFF, k3 = (seed[3] & 0xFF) + addend;
        for (int r = 0; r < 5; r++) {
            x += mix(y) ^ k0;
            y += mix(x) ^ k3;
        }
        return new int[] {x, y};
    }

    private int[] decrypt(int x, int y, int[] seed) {
        int k0 = seed[0] & 0xFF, k3 = (seed[3] & 0xFF) + addend;
        for (int r = 0; r < 5; r++) {
            y -= mix(x) ^ k3;
            x -= mix(y) ^ k0;
        }
        return new int[] {x, y};
    }

    private static String text(int[] w) {
        return w[0] + "," + w[1];
    }

    private static void setSeed(LumoraBleSdk sdk, int[] s) {
        sdk.generateSeed(s[0], s[1], s[2], s[3], s[4], s[5]);
    }

    private static String cacheValue(String cache, String name) {
        for (String line : cache.split("\n")) {
            if (line.startsWith(name + ":")) return line.substring(line.indexOf('=') + 1).trim();
        }
        throw new IllegalStateException(name + " not in CMakeCache.txt");
    }

    private void run(LumoraBleSdk sdk, String key) {
        Random rnd = new Random(20261221L);

        checkEquals("com.brevanta.LumoraBLESDK", sdk.getPrefName(), "getPrefName");
        checkEquals(key, sdk.getKey(), "getKey is the build's key text");
        check(sdk.getKey().matches("[A-Za-z]+@[0-9]{2}") && sdk.getKey().length() == 10, "getKey shape");

        // Zero seed right after initialize.
        sdk.initialize();
        int[] zero = new int[6];
        int[][] edges = {{0, 0}, {-1, -1}, {Integer.MIN_VALUE, Integer.MAX_VALUE}, {1, -1}};
        for (int[] e : edges) {
            checkEquals(text(encrypt(e[0], e[1], zero)), sdk.encryptData(e[0] & 0xFFFFFFFFL, e[1] & 0xFFFFFFFFL),
                    "zero seed " + e[0] + "," + e[1]);
        }

        // Random seeds and pairs against the reference.
        boolean allMatch = true;
        for (int i = 0; i < 300; i++) {
            int[] seed = new int[6];
            for (int k = 0; k < 6; k++) seed[k] = rnd.nextInt(256);
            setSeed(sdk, seed);
            int x = rnd.nextInt(), y = rnd.nextInt();
            String got = sdk.encryptData(x & 0xFFFFFFFFL, y & 0xFFFFFFFFL);
            if (!text(encrypt(x, y, seed)).equals(got)) {
                allMatch = false;
                System.out.println("  mismatch at " + i + ": " + got);
                break;
            }
            sdk.decryptData(x, y);
        }
        check(allMatch, "random seeds and pairs match the reference");

        // Only seed bytes 0 and 3 count.
        int[] a = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        int[] b = {0x11, 0xEE, 0xDD, 0x44, 0xBB, 0xAA};
        setSeed(sdk, a);
        String ra = sdk.encryptData(0x01020304L, 0x05060708L);
        setSeed(sdk, b);
        checkEquals(ra, sdk.encryptData(0x01020304L, 0x05060708L), "seed bytes 1, 2, 4, 5 have no influence");

        // Low 8 bits of each seed argument.
        sdk.generateSeed(0x1FF, 0, 0, 0x1FF, 0, 0);
        String wide = sdk.encryptData(1000, 2000);
        sdk.generateSeed(0xFF, 0, 0, 0xFF, 0, 0);
        checkEquals(sdk.encryptData(1000, 2000), wide, "generateSeed(0x1FF) uses 0xFF");
        sdk.generateSeed(-1, 0, 0, -1, 0, 0);
        checkEquals(wide, sdk.encryptData(1000, 2000), "generateSeed(-1) uses 0xFF");

        // Result words 4294967295 and 1 print as "-1,1".
        int[] seed = {0x42, 0x13, 0x37, 0x99, 0x01, 0x02};
        setSeed(sdk, seed);
        int[] in = decrypt(-1, 1, seed);
        checkEquals("-1,1", sdk.encryptData(in[0] & 0xFFFFFFFFL, in[1] & 0xFFFFFFFFL), "encryptData gives -1,1");

        // Only the low 32 bits of the arguments count.
        checkEquals("-1,1", sdk.encryptData((0x7FFFFFFFL << 32) | (in[0] & 0xFFFFFFFFL), in[1]),
                "high argument bits ignored");

        // decryptData neither stores nor changes anything visible.
        String before = sdk.encryptData(77, 88);
        sdk.decryptData(0x5555, 0x6666);
        checkEquals(before, sdk.encryptData(77, 88), "decryptData leaves the seed alone");

        // initialize clears the seed again.
        String zeroSeed = text(encrypt(3, 4, zero));
        sdk.initialize();
        checkEquals(zeroSeed, sdk.encryptData(3, 4), "initialize clears the seed");

        // A second instance shares the process-wide seed.
        setSeed(sdk, seed);
        String first = sdk.encryptData(5, 6);
        checkEquals(first, new LumoraBleSdk().encryptData(5, 6), "seed is process-wide");
        sdk.initialize();
    }

    public static void main(String[] args) throws IOException {
        String buildDir = System.getProperty("ovx.build.dir");
        if (buildDir == null) throw new IllegalStateException("ovx.build.dir is not set");
        Path build = Paths.get(buildDir).toAbsolutePath();
        System.load(build.resolve("lib/libblecipher.so").toString());
        LumoraBleSdk.loadLibrary();  // the same file through java.library.path: a no-op

        String cache = new String(Files.readAllBytes(build.resolve("CMakeCache.txt")), StandardCharsets.UTF_8);
        int addend = Integer.decode(cacheValue(cache, "OVX_BLECIPHER_ROUND_ADDEND"));
        String key = cacheValue(cache, "OVX_BLECIPHER_KEY");

        new LumoraBleSdkTest(addend).run(new LumoraBleSdk(), key);
        System.out.println("  " + (checks - failures) + "/" + checks + " checks passed");
        if (failures > 0) System.exit(1);
    }
}
