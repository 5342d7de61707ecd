package com.norvale.coreservice;

import com.norvale.testsupport.Checks;
import com.norvale.testsupport.SimProcess;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * libovx in a real JVM against the panel and terminal simulators over loopback: the automatic
 * choice of protocol and the kind written back, the calls on both kinds of device, the array
 * rules (only the bytes produced come back), handles that are refused, the download progress
 * reaching the Java callback object and no longer after a reset, and a search on
 * 127.255.255.255.
 */
public final class OvxServiceTest {
    private static final Checks c = new Checks();
    private static final byte FILL = '#';

    private OvxServiceTest() {}

    /** The progress reports it received, as (phase, value) pairs. */
    static final class Recorder implements OvxService.CBInterface {
        final List<int[]> calls = new ArrayList<>();

        @Override
        public void DownloadProcess(int phase, int value) {
            calls.add(new int[] {phase, value});
        }
    }

    private static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, FILL);
        return b;
    }

    private static String text(byte[] buffer, int n) {
        int end = 0;
        int limit = Math.max(0, Math.min(n, buffer.length));
        while (end < limit && buffer[end] != 0) end++;
        return new String(buffer, 0, end, StandardCharsets.UTF_8);
    }

    private static boolean untouchedFrom(byte[] buffer, int from) {
        for (int i = Math.max(0, from); i < buffer.length; i++) if (buffer[i] != FILL) return false;
        return true;
    }

    /**
     * The sample panel with a long realtime log queued: 300 access events and, last, a
     * door-status event (event 255) whose status word 256 opens lock 2. Its answer is larger
     * than a frame, so reading it is a chunked download.
     */
    private static Path panelData(Path dir) throws IOException {
        Path sample = SimProcess.sourceDir().resolve("sim/panel/sample-panel.txt");
        StringBuilder out = new StringBuilder();
        boolean skipping = false;
        for (String line : Files.readAllLines(sample, StandardCharsets.UTF_8)) {
            if (line.startsWith("[")) skipping = line.trim().equals("[events]");
            if (!skipping) out.append(line).append('\n');
        }
        out.append("[events]\n");
        for (int i = 0; i < 300; i++) {
            out.append("number=").append(20000000 + i * 7919).append("\ttext=").append(1000 + i)
                    .append("\tverified=1\tdoor=").append(1 + i % 4)
                    .append("\tevent=0\tinout=0\ttime=2026-12-21 08:")
                    .append(String.format("%02d:%02d", (i / 60) % 60, i % 60)).append('\n');
        }
        out.append("number=0\ttext=256\tverified=0\tdoor=1\tevent=255\tinout=0\ttime=2026-12-21 09:00:00\n");
        Path data = dir.resolve("panel-rtlog.txt");
        Files.write(data, out.toString().getBytes(StandardCharsets.UTF_8));
        return data;
    }

    private static long connect(int kind, String text, int expectedKind, String what) {
        int[] k = {kind};
        long h = OvxService.OvxConnect(k, text);
        c.check(h != 0, what + ": connected");
        c.equal(expectedKind, k[0], what + ": kind written back");
        return h;
    }

    private static void panel(SimProcess sim) {
        long h = connect(OvxService.DEVICE_ANY, sim.connection("TCP"), OvxService.DEVICE_PANEL,
                "kind 0 on a panel");
        c.equal(4, OvxService.OvxGetLockCount(h), "panel LockCount");

        byte[] buf = filled(256);
        int r = OvxService.OvxGetDeviceParam(h, buf, 64, "DeviceName,LockCount");
        String t = text(buf, 64);
        c.check(r > 0 && t.contains("DeviceName=Panel-4D") && t.contains("LockCount=4"),
                "GetDeviceParam: " + r + " " + t);
        c.check(untouchedFrom(buf, 64), "GetDeviceParam: nothing beyond size comes back");
        c.equal(0, OvxService.OvxSetDeviceParam(h, "Door1Drivertime=9"), "SetDeviceParam");
        buf = filled(256);
        OvxService.OvxGetDeviceParam(h, buf, buf.length, "Door1Drivertime");
        c.check(text(buf, buf.length).contains("Door1Drivertime=9"), "parameter reads back");
        c.equal(0, OvxService.OvxSetLockState(h, 3, 4), "SetLockState opens door 3");

        int[] len = {32};
        c.equal(-401, OvxService.OvxMobileAtt(h, 1, "x", filled(32), len), "panels: no mobile attendance");
        c.equal(-401, OvxService.OvxResetDeviceExt(h, "module=1"), "panels: no restart with parameters");
        c.equal(4, OvxService.OvxGetLockCount(h), "the handle stays after -401");
        OvxService.OvxDisconnect(h);
        c.equal(OvxService.ERR_BAD_HANDLE, OvxService.OvxGetLockCount(h), "a freed handle is refused");
        OvxService.OvxDisconnect(h);  // a second free is refused without harm
    }

    /** One object serves every handle; after a reset no Java object gets progress. */
    private static void progress(SimProcess first, SimProcess second, SimProcess third) {
        long h1 = connect(OvxService.DEVICE_PANEL, first.connection("TCP"), OvxService.DEVICE_PANEL, "panel 1");
        long h2 = connect(OvxService.DEVICE_PANEL, second.connection("TCP"), OvxService.DEVICE_PANEL, "panel 2");
        Recorder a = new Recorder(), b = new Recorder();
        c.equal(0, OvxService.OvxSetCallBack(h1, a), "SetCallBack on handle 1");
        c.equal(0, OvxService.OvxSetCallBack(h2, b), "SetCallBack on handle 2 replaces the object");
        c.equal(1, OvxService.OvxGetLockState(h1, 2), "lock 2 of the door-status word 256");
        c.check(a.calls.isEmpty(), "the replaced object gets nothing");
        c.check(b.calls.size() >= 2 && b.calls.get(0)[0] == 0 && b.calls.get(0)[1] > 4096,
                "phase 0 with the announced size first: " + (b.calls.isEmpty() ? "none" : b.calls.get(0)[1]));
        int[] last = b.calls.isEmpty() ? new int[] {-1, -1} : b.calls.get(b.calls.size() - 1);
        c.check(last[0] == 1 && !b.calls.isEmpty() && last[1] == b.calls.get(0)[1],
                "phase 1 with every byte fetched last");

        c.equal(0, OvxService.OvxResetCallBack(h1, b), "ResetCallBack");
        int before = b.calls.size();
        c.equal(1, OvxService.OvxGetLockState(h2, 2), "lock state on the other panel");
        c.equal(before, b.calls.size(), "after the reset no progress reaches Java");
        c.check(a.calls.isEmpty(), "nor the first object");
        // The same download on a third panel, with the callback installed again, reports
        // again: the silence above was the reset's doing.
        long h3 = connect(OvxService.DEVICE_PANEL, third.connection("TCP"), OvxService.DEVICE_PANEL, "panel 3");
        c.equal(0, OvxService.OvxSetCallBack(h3, a), "SetCallBack after the reset");
        c.equal(1, OvxService.OvxGetLockState(h3, 2), "lock state on the third panel");
        c.check(!a.calls.isEmpty() && !b.calls.isEmpty() && a.calls.get(0)[1] == b.calls.get(0)[1],
                "the same download reports again once a callback is installed");
        OvxService.OvxDisconnect(h1);
        OvxService.OvxDisconnect(h2);
        OvxService.OvxDisconnect(h3);
    }

    private static void terminal(SimProcess sim) {
        int[] k = {OvxService.DEVICE_PANEL};
        c.equal(0L, OvxService.OvxConnect(k, sim.connection("TCP")), "kind 1 on a terminal fails");
        c.equal(OvxService.DEVICE_PANEL, k[0], "kind 1 stays after the failure");

        long h = connect(OvxService.DEVICE_ANY, sim.connection("TCP"), OvxService.DEVICE_TERMINAL,
                "kind 0 on a terminal");
        c.equal(1, OvxService.OvxGetLockCount(h), "terminal: one lock");
        c.equal(2, OvxService.OvxGetLockState(h, 1), "terminal: door closed");
        c.equal(1, OvxService.OvxSetLockState(h, 1, 5), "terminal: unlock");
        byte[] buf = filled(128);
        c.equal(1, OvxService.OvxGetDeviceParam(h, buf, 64, "~DeviceName"), "terminal GetDeviceParam");
        c.equal("~DeviceName=Punchwell T6", text(buf, 64), "terminal option as name=value");
        c.check(untouchedFrom(buf, 64), "terminal GetDeviceParam: nothing beyond size comes back");
        c.equal(1, OvxService.OvxSetDeviceParam(h, "IdleMinute=5"), "terminal SetDeviceParam");
        buf = filled(128);
        OvxService.OvxGetDeviceParam(h, buf, buf.length, "IdleMinute");
        c.equal("IdleMinute=5", text(buf, buf.length), "terminal option reads back");
        int[] len = {32};
        c.equal(-2, OvxService.OvxGetComPwd(h, filled(32), len), "the terminal does not hand out its key");
        c.equal(1, OvxService.OvxResetDeviceExt(h, "module=1"), "restart with parameters");
        c.equal(OvxService.ERR_BAD_HANDLE, OvxService.OvxGetLockCount(h), "the handle is gone after the restart");

        int[] k2 = {OvxService.DEVICE_TERMINAL};
        c.equal(0L, OvxService.OvxConnect(k2, "protocol=TCP,address=127.0.0.1,port=1"),
                "kind 2 on a closed port fails");
        c.equal(OvxService.DEVICE_TERMINAL, k2[0], "kind 2 stays after the failure");
        c.equal(-203, OvxService.OvxGetLastError(0), "last error: the link did not open");
    }

    private static void refused() {
        c.equal(OvxService.ERR_BAD_HANDLE, OvxService.OvxGetLockCount(0x12345678L), "a value never handed out");
        c.equal(OvxService.ERR_BAD_HANDLE, OvxService.OvxGetLastError(0x12345678L), "its last error");
        c.equal(OvxService.ERR_BAD_HANDLE, OvxService.OvxSetCallBack(0x12345678L, new Recorder()),
                "no callback on a value never handed out");
        int[] len = {16};
        c.equal(OvxService.ERR_BAD_HANDLE, OvxService.OvxGetComPwd(-8L, filled(16), len), "a negative value");
        c.equal(0L, OvxService.OvxConnect(null, "protocol=TCP"), "no kind array");
        c.equal(0L, OvxService.OvxConnect(new int[0], "protocol=TCP"), "an empty kind array");
    }

    private static void search() {
        byte[] buf = filled(4096);
        int[] len = {4096};
        int r = OvxService.OvxSearchDevices("UDP", "127.255.255.255", buf, len);
        c.check(len[0] >= 0 && len[0] <= buf.length, "length within the array: " + len[0]);
        c.check(untouchedFrom(buf, len[0]), "only the bytes used come back");
        String t = new String(buf, 0, Math.max(0, len[0]), StandardCharsets.UTF_8);
        String[] lines = t.split("\r\n");
        c.equal(lines.length, r, "the count is the number of lines");
        int panelAt = -1, terminalAt = -1;
        for (int i = 0; i < lines.length; i++) {
            if (panelAt < 0 && lines[i].contains("SerialNumber=SIM4D20260001")) panelAt = i;
            if (terminalAt < 0 && lines[i].startsWith("XTerminal") && lines[i].contains("OVX6051026110042")) terminalAt = i;
        }
        c.check(panelAt >= 0 && terminalAt > panelAt, "the panel's line, then the terminal's: " + t.trim());
    }

    public static void main(String[] args) throws IOException {
        System.load(SimProcess.buildDir().resolve("lib/libovx.so").toAbsolutePath().toString());
        Path dir = Files.createTempDirectory("ovx-service");
        try {
            Path data = panelData(dir);
            Path terminalData = SimProcess.sourceDir().resolve("sim/terminal/sample-terminal.txt");
            try (SimProcess panel1 = SimProcess.start("ovx-panel-sim", data, "--search");
                    SimProcess panel2 = SimProcess.start("ovx-panel-sim", data);
                    SimProcess panel3 = SimProcess.start("ovx-panel-sim", data);
                    SimProcess term = SimProcess.start("ovx-terminal-sim", terminalData, "--search")) {
                refused();
                panel(panel2);
                progress(panel1, panel2, panel3);
                terminal(term);
                search();
            }
        } finally {
            for (Path p : Files.list(dir).toArray(Path[]::new)) Files.deleteIfExists(p);
            Files.deleteIfExists(dir);
        }
        c.finish("OvxServiceTest");
    }
}
