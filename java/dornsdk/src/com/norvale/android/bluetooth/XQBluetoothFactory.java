package com.norvale.android.bluetooth;

/**
 * Holds the one Bluetooth manager of the process. The native library reads
 * {@link #mXQBluetoothManager} once, while it loads, and from then on sends
 * and receives the panel's frames through that object's {@code write} and
 * {@code read} methods. The field is filled before the library can load, so
 * the application only attaches its BLE link to the manager, whenever the
 * link comes up.
 */
public final class XQBluetoothFactory {
    /** The manager the native library's Bluetooth module talks to. */
    public static final XQBluetoothManager mXQBluetoothManager = new XQBluetoothManager();

    private XQBluetoothFactory() {
    }

    /** The process's manager, {@link #mXQBluetoothManager}. */
    public static XQBluetoothManager getManager() {
        return mXQBluetoothManager;
    }
}
