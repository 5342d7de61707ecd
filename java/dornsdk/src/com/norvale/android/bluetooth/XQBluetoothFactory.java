package com.norvale.android.bluetooth;

/**
 * Holds the one Bluetooth manager of the process. The native library reads
 * {@link #mXQBluetoothManager} once, while it loads, and from then on sends
 * and receives the panel's frames through that object's {@code write} and
 * {@code read} methods. The field starts with a plain manager, so the
 * application only attaches its BLE link to it whenever the link comes up;
 * an application with a manager of its own (a subclass) stores it here
 * before it loads the library.
 */
public final class XQBluetoothFactory {
    /** The manager the native library's Bluetooth module talks to. */
    public static XQBluetoothManager mXQBluetoothManager = new XQBluetoothManager();

    private XQBluetoothFactory() {
    }

    /** The process's manager, {@link #mXQBluetoothManager}. */
    public static XQBluetoothManager getManager() {
        return mXQBluetoothManager;
    }
}
