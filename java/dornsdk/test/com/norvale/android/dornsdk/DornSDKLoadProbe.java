package com.norvale.android.dornsdk;

/**
 * Run in a child JVM by the tests: loads the library given as argument and reports that the
 * natives work. With a Bluetooth factory class that lacks its manager field on the class path
 * the load stops the process before "loaded" is printed.
 */
public final class DornSDKLoadProbe {
    private DornSDKLoadProbe() {}

    public static void main(String[] args) {
        System.load(args[0]);
        System.out.println("loaded");
        DornSDK.SetCharset(0);
        System.out.println("last error " + DornSDK.DornLastError());
        System.exit(0);
    }
}
