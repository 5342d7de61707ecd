package com.norvale.android.dornsdk;

/**
 * The Java face of libdornSDK: a client for access-control panels over TCP, UDP, a serial line
 * or Bluetooth Low Energy.
 *
 * <p>The class loads nothing by itself. An application loads the library once before the
 * first call, normally with {@code System.loadLibrary("dornSDK")} (from a class loaded by the
 * same class loader as this one, e.g. its Application class); a test may instead call
 * {@code System.load} with the built file's path. While loading, the library registers these
 * natives and binds its Bluetooth module to the object in
 * {@code com.norvale.android.bluetooth.XQBluetoothFactory.mXQBluetoothManager}; that class must be
 * present, or the load stops the process.
 *
 * <p>Results are integers: a count or 0 on success, a negative code on failure;
 * {@link #DornLastError()} tells why the last connect failed. No method throws. Handles from
 * {@link #Connect} are opaque; pass them back unchanged and free them with {@link #Disconnect}.
 * Array results: {@code length[0]} gives the room in {@code buffer} on entry (never more than the
 * array holds) and the bytes written on return. Bluetooth traffic runs on the calling thread:
 * drive one Bluetooth connection from one thread.
 */
public final class DornSDK {
    private DornSDK() {}

    /** Charset of every string argument from now on: 0 UTF-8 (at load), anything else GBK. */
    public static native void SetCharset(int charset);

    /**
     * Opens a connection, e.g. {@code "protocol=TCP,address=192.168.1.201,port=4370,timeout=5000"}
     * (add {@code passwd=...} for a panel with a communication password) or
     * {@code "protocol=BLUETOOTH,address=..."}. The handle, or 0.
     */
    public static native long Connect(String connection);

    public static native void Disconnect(long handle);

    /** Rows of a table as text lines in {@code buffer}; the number of records. */
    public static native int GetDeviceData(long handle, byte[] buffer, int[] length, String table,
            String fields, String filter, String options);

    public static native int GetDeviceDataCount(long handle, String table, String filter,
            String reserved);

    /** Control command; the low 32 bits of each number are sent. */
    public static native int ControlDevice(long handle, long operation, long p1, long p2, long p3,
            long p4, String options);

    public static native int SetDeviceData(long handle, String table, String rows, String reserved);

    public static native int DeleteDeviceData(long handle, String table, String rows,
            String reserved);

    public static native int GetDeviceParam(long handle, byte[] buffer, int[] length, String names);

    public static native int SetDeviceParam(long handle, String text);

    /** Panels answering a search on {@code commType} ("UDP", ...) at {@code address}. */
    public static native int SearchDevice(String commType, String address, byte[] buffer,
            int[] length);

    /** The panel's realtime events since the last call, one text line each. */
    public static native int GetRTLog(long handle, byte[] buffer, int[] length);

    public static native int ModifyIPAddress(String commType, String address, String settings);

    public static native int GetDeviceFileData(long handle, byte[] buffer, int[] length,
            String file, String options);

    /** Writes the first {@code count} bytes of {@code data} (at most its length) to a file. */
    public static native int SetDeviceFileData(long handle, String file, byte[] data, int count,
            String reserved);

    public static native int DornLastError();

    /** Asks the panel for its table-structure text and keeps it for the handle. */
    public static native int GetTableStruct(long handle, byte[] buffer, int[] length);

    /** Installs a table-structure text (below 4096 bytes) without asking the panel. */
    public static native int SetTableStruct(long handle, String text);
}
