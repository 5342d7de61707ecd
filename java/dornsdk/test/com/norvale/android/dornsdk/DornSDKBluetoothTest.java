package com.norvale.android.dornsdk;

import com.norvale.android.bluetooth.XQBluetoothFactory;
import com.norvale.android.bluetooth.XQBluetoothManager;
import com.norvale.testsupport.Checks;
import com.norvale.testsupport.SimProcess;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * A whole panel session over libdornSDK's Bluetooth module, driven from Java: the application's
 * Bluetooth manager (the factory's object, bound while the library loaded) relays the module's
 * write slices to the panel simulator over a loopback socket and hands what the simulator
 * answers back as received notifications. The connect reads no table structure over
 * Bluetooth, so the test installs the panel's text with SetTableStruct before its table
 * requests.
 */
public final class DornSDKBluetoothTest {
    private static final Checks c = new Checks();

    private DornSDKBluetoothTest() {}

    /** The BLE link of the test: a loopback socket to the simulator. */
    private static final class Relay implements XQBluetoothManager.Writer, AutoCloseable {
        final Socket socket;
        final OutputStream out;
        final ByteArrayOutputStream sent = new ByteArrayOutputStream();
        int writes;
        int largestWrite;
        private final Thread reader;

        Relay(int port, XQBluetoothManager manager) throws IOException {
            socket = new Socket(InetAddress.getLoopbackAddress(), port);
            socket.setTcpNoDelay(true);
            out = socket.getOutputStream();
            InputStream in = socket.getInputStream();
            reader = new Thread(() -> {
                byte[] buf = new byte[512];
                try {
                    for (int n; (n = in.read(buf)) > 0; ) manager.onReceived(Arrays.copyOf(buf, n));
                } catch (IOException closed) {
                    // the test closed the link
                }
            }, "ble-relay");
            reader.setDaemon(true);
            reader.start();
        }

        @Override
        public synchronized int write(byte[] data, int offset, int count) {
            try {
                out.write(data, offset, count);
                out.flush();
            } catch (IOException e) {
                return XQBluetoothManager.LINK_LOST;
            }
            sent.write(data, offset, count);
            writes++;
            largestWrite = Math.max(largestWrite, count);
            return count;
        }

        @Override
        public void close() throws IOException {
            socket.close();
            try {
                reader.join(5000);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    private static int read(long h, String table, String filter, StringBuilder text) {
        byte[] buf = new byte[2000];
        int[] len = {buf.length};
        int r = DornSDK.GetDeviceData(h, buf, len, table, "*", filter, "");
        text.setLength(0);
        text.append(Checks.text(buf, len, StandardCharsets.UTF_8));
        return r;
    }

    private static void session(long h, Relay relay, String tables) {
        byte[] first = relay.sent.toByteArray();
        c.check(first.length >= 8 && (first[0] & 0xFF) == 0xAA && first[2] == 1,
                "connect goes out at once as the sessionless connect command");

        StringBuilder text = new StringBuilder();
        c.equal(-100, read(h, "user", "", text), "no table structure was read at connect");
        c.equal(0, DornSDK.SetTableStruct(h, tables), "SetTableStruct installs the panel's text");
        c.equal(5, read(h, "user", "", text), "GetDeviceData user over Bluetooth");
        c.check(text.toString().contains("Dana Novak"), "rows arrive through the manager");
        String row = "Pin=9\tCardNo=77\tPassword=\tName=Over Air\tGroup=2\tStartDate=0\tEndDate=0\tPrivilege=0";
        c.equal(0, DornSDK.SetDeviceData(h, "user", row, ""), "SetDeviceData over Bluetooth");
        c.equal(1, read(h, "user", "Pin=9", text), "the row reads back");
        c.check(text.toString().contains("9,77,,Over Air,2"), "with its values: " + text.toString().trim());
        c.equal(0, DornSDK.DeleteDeviceData(h, "user", "Pin=9", ""), "DeleteDeviceData over Bluetooth");
        c.equal(5, DornSDK.GetDeviceDataCount(h, "user", "", ""), "count over Bluetooth");

        byte[] buf = new byte[4096];
        int[] len = {buf.length};
        c.equal(0, DornSDK.GetTableStruct(h, buf, len), "GetTableStruct over Bluetooth");
        c.equal(tables, Checks.text(buf, len, StandardCharsets.UTF_8), "the panel's table-structure text");
        len[0] = buf.length;
        int events = DornSDK.GetRTLog(h, buf, len);
        String log = Checks.text(buf, len, StandardCharsets.UTF_8);
        c.equal(2, events, "GetRTLog over Bluetooth, in the layout GetTableStruct found");
        c.check(log.startsWith("2026-12-21 08:01:12,1,10203040,1,0,0,1\r\n"), "access event line: " + log.trim());

        len[0] = buf.length;
        int r = DornSDK.GetDeviceParam(h, buf, len, "SerialNumber");
        c.check(r > 0 && Checks.text(buf, len, StandardCharsets.UTF_8).contains("SerialNumber=SIM4D20260001"),
                "GetDeviceParam over Bluetooth");
        c.equal(20, relay.largestWrite, "frames went out in BLE slices of at most 20 bytes");
        c.check(relay.writes > relay.sent.size() / 20, "longer frames took several slices (" + relay.writes + " writes)");
    }

    private static void run() throws Exception {
        System.load(PanelSim.library().toString());
        XQBluetoothManager manager = XQBluetoothFactory.mXQBluetoothManager;
        String tables = PanelSim.tablesOf(PanelSim.sampleData());

        c.equal(0L, DornSDK.Connect("protocol=BLUETOOTH,address=02:00:00:00:00:01,timeout=1000"),
                "without an attached link the connect fails");

        try (SimProcess sim = PanelSim.start(PanelSim.sampleData());
                Relay relay = new Relay(sim.tcpPort(), manager)) {
            manager.attach(relay);
            long h = DornSDK.Connect("protocol=BLUETOOTH,address=02:00:00:00:00:01,timeout=5000");
            c.check(h != 0, "Connect over the Bluetooth module (last error " + DornSDK.DornLastError() + ")");
            if (h != 0) {
                try {
                    session(h, relay, tables);
                } finally {
                    DornSDK.Disconnect(h);
                }
            }
            manager.linkLost();
            byte[] buf = new byte[64];
            int[] len = {buf.length};
            c.equal(-6, DornSDK.GetDeviceData(h, buf, len, "user", "*", "", ""), "handle gone after Disconnect");
        } finally {
            manager.linkLost();
        }
    }

    public static void main(String[] args) {
        try {
            run();
        } catch (Throwable t) {
            t.printStackTrace(System.out);
            c.check(false, "unexpected " + t);
        }
        c.finish("DornSDKBluetoothTest");
    }
}
