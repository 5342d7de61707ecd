package com.norvale.android.bluetooth;

/**
 * The Java end of the native library's Bluetooth bridge. The native Bluetooth
 * module calls {@link #write} with frame slices of at most 20 bytes (one BLE
 * write each) and polls {@link #read} for the bytes the panel sent; both run
 * on the thread that called into the library.
 *
 * <p>The application owns the BLE link. When its GATT connection is up it
 * calls {@link #attach} with a {@link Writer} that writes the panel's
 * characteristic, hands every notification value to {@link #onReceived}, and
 * calls {@link #linkLost} when the connection drops. Received bytes wait in
 * a bounded buffer until the native side reads them.
 *
 * <p>Results of {@code write} and {@code read}: a byte count; 0 when nothing
 * was taken or nothing is waiting (the native side tries again);
 * {@link #LINK_LOST} when no link is attached, which ends the exchange at once.
 */
public class XQBluetoothManager {
    /** Result that tells the native side the Bluetooth connection is lost. */
    public static final int LINK_LOST = -2;

    /** Default room for received bytes not yet read. */
    public static final int DEFAULT_CAPACITY = 64 * 1024;

    /** Writes one slice to the device: the application's GATT characteristic write. */
    public interface Writer {
        /**
         * Writes {@code count} bytes of {@code data} from {@code offset}.
         *
         * @return the bytes taken (at most {@code count}), 0 or a negative value
         *     when the slice should be tried again, or {@link #LINK_LOST}
         */
        int write(byte[] data, int offset, int count);
    }

    private final byte[] ring;
    private int head;
    private int size;
    private long dropped;
    private Writer writer;

    public XQBluetoothManager() {
        this(DEFAULT_CAPACITY);
    }

    public XQBluetoothManager(int capacity) {
        if (capacity <= 0) {
            throw new IllegalArgumentException("capacity must be positive");
        }
        ring = new byte[capacity];
    }

    /** Attaches the link that came up; bytes of an earlier link are dropped. */
    public synchronized void attach(Writer linkWriter) {
        if (linkWriter == null) {
            throw new IllegalArgumentException("writer is null");
        }
        writer = linkWriter;
        head = 0;
        size = 0;
    }

    /** The link went down: native reads and writes report a lost link. */
    public synchronized void linkLost() {
        writer = null;
        head = 0;
        size = 0;
    }

    public synchronized boolean isAttached() {
        return writer != null;
    }

    /**
     * Bytes the device sent (a notification value). Bytes that find no room
     * are dropped and counted in {@link #droppedBytes}; without an attached
     * link they are ignored.
     */
    public synchronized void onReceived(byte[] value) {
        if (value == null || writer == null) {
            return;
        }
        for (byte b : value) {
            if (size == ring.length) {
                dropped++;
                continue;
            }
            ring[(head + size) % ring.length] = b;
            size++;
        }
    }

    /** Received bytes that did not fit the buffer since the manager was made. */
    public synchronized long droppedBytes() {
        return dropped;
    }

    /** Received bytes waiting to be read. */
    public synchronized int available() {
        return size;
    }

    /** Called by the native side: sends {@code count} bytes of {@code data} from {@code offset}. */
    public int write(byte[] data, int offset, int count) {
        if (data == null || offset < 0 || count < 0 || count > data.length - offset) {
            return -1;
        }
        final Writer w;
        synchronized (this) {
            w = writer;
        }
        if (w == null) {
            return LINK_LOST;
        }
        if (count == 0) {
            return 0;
        }
        try {
            final int r = w.write(data, offset, count);
            return Math.min(r, count);
        } catch (RuntimeException e) {
            return -1;
        }
    }

    /**
     * Called by the native side: moves up to {@code wanted} waiting bytes into {@code buffer}
     * from {@code offset}; never waits.
     */
    public synchronized int read(byte[] buffer, int offset, int wanted) {
        if (buffer == null || offset < 0 || wanted < 0 || wanted > buffer.length - offset) {
            return -1;
        }
        if (writer == null) {
            return LINK_LOST;
        }
        final int n = Math.min(wanted, size);
        for (int i = 0; i < n; i++) {
            buffer[offset + i] = ring[head];
            head = (head + 1) % ring.length;
        }
        size -= n;
        return n;
    }
}
