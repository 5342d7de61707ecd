package com.lumora.bleandroiddevelopmentkit;

/**
 * Enciphers and deciphers two-word BLE payloads with a process-wide 6-byte seed,
 * through the natives of libblecipher.
 *
 * <p>Load the library first ({@link #loadLibrary()} or {@code System.load}), then call
 * {@link #initialize()}, {@link #generateSeed} and any number of {@link #encryptData} /
 * {@link #decryptData}. The seed is shared by every instance; callers serialise their calls.
 */
public class LumoraBleSdk {
    /** Library name for {@link System#loadLibrary(String)}. */
    public static final String LIBRARY = "blecipher";

    /** Loads libblecipher from {@code java.library.path}. */
    public static void loadLibrary() {
        System.loadLibrary(LIBRARY);
    }

    /** Sets the seed and the last result words to zero. */
    public native void initialize();

    /** Seed byte k becomes the low 8 bits of argument k. */
    public native void generateSeed(long s0, long s1, long s2, long s3, long s4, long s5);

    /**
     * Enciphers the low 32 bits of {@code a} and {@code b} with the current seed and returns
     * the two result words as signed decimals joined by a comma, e.g. {@code "-1,1"}.
     */
    public native String encryptData(long a, long b);

    /** Deciphers the low 32 bits of {@code a} and {@code b}; the result is only traced. */
    public native void decryptData(long a, long b);

    /** The preference file name, {@code "com.brevanta.LumoraBLESDK"}. */
    public native String getPrefName();

    /** The library's key text (10 characters). */
    public native String getKey();
}
