package com.norvale.coreservice;

/**
 * The Java face of libovx's unified device API: access-control panels and attendance terminals
 * through one kind of handle.
 *
 * <p>The class loads nothing by itself. An application loads the library once before the first
 * call, normally with {@code System.loadLibrary("ovx")} (from a class loaded by the same class
 * loader as this one); a test may call {@code System.load} with the built file's path. While
 * loading, the library registers these natives on this class.
 *
 * <p>Connection texts are comma-separated name=value pairs, e.g.
 * {@code "protocol=TCP,address=192.168.1.201,port=4370"}. {@link #OvxConnect} tries a panel
 * first and a terminal second when {@code kind[0]} is {@link #DEVICE_ANY}, and reports in
 * {@code kind[0]} which one answered. Handles are opaque: pass them back unchanged and free them
 * with {@link #OvxDisconnect}; a value that is no open handle is refused with
 * {@link #ERR_BAD_HANDLE}. Results are the protocol client's integers. No method throws.
 *
 * <p>Array results: {@code length[0]} gives the room in {@code buffer} on entry (never more than
 * the array holds) and the bytes produced on return; only those bytes are copied back.
 */
public final class OvxService {
    /** Try a panel first, then a terminal. */
    public static final int DEVICE_ANY = 0;
    /** An access-control panel. */
    public static final int DEVICE_PANEL = 1;
    /** An attendance terminal. */
    public static final int DEVICE_TERMINAL = 2;
    /** The result for a value that is no open handle. */
    public static final int ERR_BAD_HANDLE = -6;

    /** Receives the progress of a connection's downloads. */
    public interface CBInterface {
        /** Phase 0 with the size when a download starts, then phase 1 with the bytes so far. */
        void DownloadProcess(int phase, int value);
    }

    private OvxService() {}

    /** The handle, or 0 ({@link #OvxGetLastError}(0) tells why); {@code kind[0]} in and out. */
    public static native long OvxConnect(int[] kind, String connection);

    public static native void OvxDisconnect(long handle);

    /** With 0: why the last connect failed. */
    public static native int OvxGetLastError(long handle);

    public static native int OvxSetLockState(long handle, int lock, int state);

    public static native int OvxGetLockState(long handle, int lock);

    public static native int OvxGetLockCount(long handle);

    /** Panels and terminals answering on {@code linkKind} ("UDP", ...) at {@code address}. */
    public static native int OvxSearchDevices(String linkKind, String address, byte[] buffer,
            int[] length);

    public static native int OvxGetComPwd(long handle, byte[] buffer, int[] length);

    public static native int OvxMobileAtt(long handle, int type, String request, byte[] buffer,
            int[] length);

    /** The first {@code size} bytes of {@code buffer} (at most its length) come back. */
    public static native int OvxGetDeviceParam(long handle, byte[] buffer, int size, String names);

    public static native int OvxSetDeviceParam(long handle, String text);

    /**
     * Progress of this handle's downloads goes to {@code callback}; the object replaces any
     * earlier one for every handle.
     */
    public static native int OvxSetCallBack(long handle, CBInterface callback);

    /** No Java object receives progress any more. */
    public static native int OvxResetCallBack(long handle, CBInterface callback);

    /** A restart with parameters; on 1 the handle is freed. */
    public static native int OvxResetDeviceExt(long handle, String text);
}
