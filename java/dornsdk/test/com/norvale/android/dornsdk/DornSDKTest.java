package com.norvale.android.dornsdk;

import com.norvale.testsupport.Checks;
import com.norvale.testsupport.SimProcess;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;

/**
 * libdornSDK in a real JVM against the panel simulator over loopback TCP: connection, table
 * rows, parameters, files, the realtime log, control, the table-structure calls, the charset
 * switch, search on 127.255.255.255, and a load that stops on a broken Bluetooth factory class
 * (in a child JVM).
 */
public final class DornSDKTest {
    private static final Charset GBK = Charset.forName("GBK");
    private static final String USER_ROW_6 =
            "Pin=6\tCardNo=10203099\tPassword=\tName=Eve Grant\tGroup=1\tStartDate=0\tEndDate=0\tPrivilege=0";
    private static final Checks c = new Checks();

    private DornSDKTest() {}

    private static String connection(int port, String extra) {
        return "protocol=TCP,address=127.0.0.1,port=" + port + ",timeout=5000" + extra;
    }

    private static String readTable(long h, String table, String filter, int[] records) {
        byte[] buf = new byte[8192];
        int[] len = {buf.length};
        records[0] = DornSDK.GetDeviceData(h, buf, len, table, "*", filter, "");
        return Checks.text(buf, len, StandardCharsets.UTF_8);
    }

    private static void tables(long h) {
        int[] n = new int[1];
        String users = readTable(h, "user", "", n);
        c.equal(5, n[0], "GetDeviceData user: record count");
        c.check(users.startsWith("Pin,CardNo,Password,Name,"), "answer begins with the header line: " + users.split("\r\n")[0]);
        c.check(users.contains("Alice Martin") && users.contains("Chen Wei"), "answer carries the sample users");

        byte[] buf = new byte[8192];
        int[] len = {4096};
        int r = DornSDK.GetDeviceData(h, buf, len, "user", "*", "", "");
        c.equal(5, r, "GetDeviceData with length 4096");
        c.equal(users.length(), len[0], "length element holds the text length");
        c.equal(0, (int) buf[len[0]], "text is zero-terminated in the array");
        len[0] = 100;
        c.equal(-112, DornSDK.GetDeviceData(h, buf, len, "user", "*", "", ""),
                "the length element, not the array, sets the room");

        c.equal(0, DornSDK.SetDeviceData(h, "user", USER_ROW_6, ""), "SetDeviceData adds a row");
        c.equal(6, DornSDK.GetDeviceDataCount(h, "user", "", ""), "GetDeviceDataCount after the write");
        String six = readTable(h, "user", "Pin=6", n);
        c.check(n[0] == 1 && six.contains("6,10203099,,Eve Grant,1,0,0,0"), "row 6 reads back: " + six.replace("\r\n", " | "));
        c.equal(0, DornSDK.DeleteDeviceData(h, "user", "Pin=6", ""), "DeleteDeviceData");
        c.equal(5, DornSDK.GetDeviceDataCount(h, "user", "", ""), "count after the delete");
        c.equal(-100, DornSDK.GetDeviceDataCount(h, "nosuchtable", "", ""), "unknown table gives -100");

        // No acknowledgement follows a NewRecord read, so the panel hands the same records again.
        len[0] = buf.length;
        c.equal(4, DornSDK.GetDeviceData(h, buf, len, "transaction", "*", "", "NewRecord"), "NewRecord read");
        len[0] = buf.length;
        c.equal(4, DornSDK.GetDeviceData(h, buf, len, "transaction", "*", "", "NewRecord"),
                "NewRecord read again: nothing was acknowledged");

        // The array is smaller than the length element claims: only its own room is used.
        byte[] small = new byte[16];
        int[] smallLen = {4096};
        r = DornSDK.GetDeviceData(h, small, smallLen, "user", "*", "", "");
        c.equal(-112, r, "answer larger than the array gives -112");
        c.check(smallLen[0] >= 0 && smallLen[0] <= small.length, "length element stays within the array: " + smallLen[0]);
    }

    private static void paramsAndFiles(long h) {
        byte[] buf = new byte[1024];
        int[] len = {buf.length};
        int r = DornSDK.GetDeviceParam(h, buf, len, "DeviceName,SerialNumber");
        String text = Checks.text(buf, len, StandardCharsets.UTF_8);
        c.check(r > 0 && text.contains("DeviceName=Panel-4D") && text.contains("SerialNumber=SIM4D20260001"),
                "GetDeviceParam: " + r + " " + text);
        c.equal(0, DornSDK.SetDeviceParam(h, "Door1Drivertime=7"), "SetDeviceParam");
        len[0] = buf.length;
        DornSDK.GetDeviceParam(h, buf, len, "Door1Drivertime");
        c.check(Checks.text(buf, len, StandardCharsets.UTF_8).contains("Door1Drivertime=7"), "parameter reads back");

        byte[] data = new byte[300];
        for (int i = 0; i < data.length; i++) data[i] = (byte) (i * 7 + 3);
        c.check(DornSDK.SetDeviceFileData(h, "test.dat", data, data.length, "") >= 0, "SetDeviceFileData");
        c.equal(-11, DornSDK.SetDeviceFileData(h, "test.dat", data, data.length + 1, ""),
                "a count beyond the array is refused");
        byte[] back = new byte[1024];
        int[] backLen = {back.length};
        r = DornSDK.GetDeviceFileData(h, back, backLen, "test.dat", "");
        c.check(r >= 0 && backLen[0] == data.length
                && Arrays.equals(data, Arrays.copyOf(back, backLen[0])), "file reads back byte for byte (" + r + ", " + backLen[0] + ")");
    }

    private static List<String> rtlog(long h) {
        byte[] buf = new byte[4096];
        int[] len = {buf.length};
        int r = DornSDK.GetRTLog(h, buf, len);
        List<String> lines = new ArrayList<>();
        for (String l : Checks.text(buf, len, StandardCharsets.UTF_8).split("\r\n")) if (!l.isEmpty()) lines.add(l);
        c.equal(r, lines.size(), "GetRTLog result counts its lines");
        return lines;
    }

    private static void realtime(long h) {
        List<String> first = rtlog(h);
        c.equal(2, first.size(), "the two queued events");
        c.check(!first.isEmpty() && first.get(0).equals("2026-12-21 08:01:12,1,10203040,1,0,0,1"),
                "first event as an access line: " + first);
        c.equal(0, rtlog(h).size(), "the queue is empty afterwards");
        c.equal(0, DornSDK.ControlDevice(h, 1, 2, 1, 5, 0, ""), "ControlDevice opens door 2");
        List<String> opened = rtlog(h);
        c.check(opened.size() == 1 && opened.get(0).endsWith(",2,8,2,200"), "door opening event: " + opened);
        // Only the low 32 bits of each number travel: door 2 again, high half ignored.
        c.equal(0, DornSDK.ControlDevice(h, 1L | (7L << 32), 2L | (1L << 40), 1, 5, 0, ""),
                "ControlDevice with high halves set");
        c.equal(1, rtlog(h).size(), "the same door opened");
    }

    private static void tableStruct(long h, String expectedTables) {
        byte[] buf = new byte[4096];
        int[] len = {buf.length};
        int r = DornSDK.GetTableStruct(h, buf, len);
        String text = Checks.text(buf, len, StandardCharsets.UTF_8);
        c.equal(0, r, "GetTableStruct");
        c.equal(expectedTables, text, "table-structure text as the panel holds it");

        byte[] tight = new byte[text.length()];
        Arrays.fill(tight, (byte) 'x');
        int[] tightLen = {tight.length};
        c.equal(-112, DornSDK.GetTableStruct(h, tight, tightLen), "no room for the zero byte gives -112");
        c.check(new String(tight, StandardCharsets.ISO_8859_1).chars().allMatch(ch -> ch == 'x'),
                "a refused read leaves the array untouched");

        c.equal(-1, DornSDK.SetTableStruct(h, ""), "SetTableStruct with an empty text");
        c.equal(-1, DornSDK.SetTableStruct(h, "t=1,a=i1\r\n".repeat(410)), "SetTableStruct with 4100 bytes");
        int[] n = new int[1];
        readTable(h, "user", "", n);
        c.equal(5, n[0], "the old text is kept after refused installs");

        c.equal(0, DornSDK.SetTableStruct(h, "people=1,Pin=i1,Name=s4\r\n"), "SetTableStruct installs a text");
        String people = readTable(h, "people", "Pin=2", n);
        c.check(n[0] == 1 && people.startsWith("Pin,Name\r\n2,Bruno Costa"), "names map through the installed text: " + people);
        readTable(h, "user", "", n);
        c.equal(-100, n[0], "a table the installed text lacks");
        c.equal(0, DornSDK.GetTableStruct(h, buf, len = new int[] {buf.length}), "GetTableStruct restores the panel's text");
        readTable(h, "user", "", n);
        c.equal(5, n[0], "user table readable again");
    }

    private static void handles(int port) {
        long h = DornSDK.Connect(connection(port, ""));
        c.check(h != 0, "second connection");
        DornSDK.Disconnect(h);
        byte[] buf = new byte[256];
        int[] len = {buf.length};
        c.equal(-6, DornSDK.GetDeviceData(h, buf, len, "user", "*", "", ""), "a disconnected handle is refused");
        c.equal(-1, DornSDK.SetTableStruct(h, "user=1,Pin=i1"), "SetTableStruct on a disconnected handle");
        c.equal(-1, DornSDK.GetTableStruct(0, buf, len), "GetTableStruct on handle 0");
        DornSDK.Disconnect(h); // a second disconnect does nothing
        c.equal(-6, DornSDK.GetDeviceDataCount(0x12345678L, "user", "", ""), "a value never handed out is refused");
    }

    /** A copy of the sample data whose communication password is {@code password} in GBK. */
    private static Path gbkPasswordData(String password) throws IOException {
        byte[] sample = Files.readAllBytes(PanelSim.sampleData());
        String s = new String(sample, StandardCharsets.ISO_8859_1);
        String pw = new String(password.getBytes(GBK), StandardCharsets.ISO_8859_1);
        s = s.replaceFirst("(?m)^ComPwd=.*$", "ComPwd=" + pw);
        Path p = Files.createTempFile("ovx-panel-gbk", ".txt");
        Files.write(p, s.getBytes(StandardCharsets.ISO_8859_1));
        return p;
    }

    private static void charset() throws IOException {
        String password = "门禁密码";
        Path data = gbkPasswordData(password);
        try (SimProcess sim = PanelSim.start(data)) {
            DornSDK.SetCharset(0);
            long h = DornSDK.Connect(connection(sim.tcpPort(), ",passwd=" + password));
            c.equal(0L, h, "UTF-8 bytes of the password are refused");
            c.equal(-14, DornSDK.DornLastError(), "wrong password reported");
            DornSDK.SetCharset(1);
            h = DornSDK.Connect(connection(sim.tcpPort(), ",passwd=" + password));
            c.check(h != 0, "SetCharset(1): the connection text goes out in GBK and the panel accepts it");
            String name = "张三丰";
            String row = "Pin=7\tCardNo=0\tPassword=\tName=" + name + "\tGroup=1\tStartDate=0\tEndDate=0\tPrivilege=0";
            c.equal(0, DornSDK.SetDeviceData(h, "user", row, ""), "row with a GBK name");
            byte[] buf = new byte[4096];
            int[] len = {buf.length};
            DornSDK.GetDeviceData(h, buf, len, "user", "Name", "Pin=7", "");
            byte[] expected = ("Name\r\n" + name + "\r\n").getBytes(GBK);
            c.check(Arrays.equals(expected, Arrays.copyOf(buf, len[0])), "the name travels as GBK bytes: "
                    + Checks.text(buf, len, GBK));
            DornSDK.Disconnect(h);
        } finally {
            DornSDK.SetCharset(0);
            Files.deleteIfExists(data);
        }
    }

    private static void search() {
        byte[] buf = new byte[4096];
        int[] len = {buf.length};
        int r = DornSDK.SearchDevice("UDP", "127.255.255.255", buf, len);
        String text = Checks.text(buf, len, StandardCharsets.UTF_8);
        c.check(r >= 1, "SearchDevice on 127.255.255.255 finds the simulator: " + r);
        c.check(text.contains("SerialNumber=SIM4D20260001") && text.endsWith("\r\n"), "search answer text: " + text.trim());
        c.equal(0, DornSDK.SearchDevice("None", "127.255.255.255", buf, len = new int[] {buf.length}),
                "an unknown communication type sends nothing");
    }

    private static String drain(InputStream in) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        in.transferTo(out);
        return out.toString(StandardCharsets.UTF_8);
    }

    /** Runs the load probe in a child JVM on the given class path; its exit code and output. */
    private static String[] probe(String classPath) throws IOException, InterruptedException {
        return probe(classPath, DornSDKLoadProbe.class.getName());
    }

    private static String[] probe(String classPath, String mainClass) throws IOException, InterruptedException {
        Path java = Path.of(System.getProperty("java.home"), "bin", "java");
        ProcessBuilder pb = new ProcessBuilder(java.toString(), "-XX:-CreateCoredumpOnCrash",
                "-cp", classPath, mainClass, PanelSim.library().toString());
        pb.redirectErrorStream(true);
        Process p = pb.start();
        String out = drain(p.getInputStream());
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            return new String[] {"timeout", out};
        }
        return new String[] {Integer.toString(p.exitValue()), out};
    }

    /** Compiles one class from {@code source} into a new temporary directory. */
    private static Path compile(String relativePath, String source) throws IOException {
        Path dir = Files.createTempDirectory("ovx-dornsdk-probe");
        Path src = dir.resolve(relativePath);
        Files.createDirectories(src.getParent());
        Files.writeString(src, source);
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        int rc = javac.run(null, null, null, "-d", dir.toString(), src.toString());
        c.equal(0, rc, "probe class " + relativePath + " compiles");
        return dir;
    }

    private static void missingSdkClassRefusesLoad() throws IOException, InterruptedException {
        Path dir = compile("BareLoad.java", "public final class BareLoad {\n"
                + "  public static void main(String[] a) {\n"
                + "    try { System.load(a[0]); System.out.println(\"loaded\"); }\n"
                + "    catch (UnsatisfiedLinkError e) { System.out.println(\"refused\"); }\n"
                + "  }\n}\n");
        String[] r = probe(dir.toString(), "BareLoad");
        c.check(r[0].equals("0") && r[1].contains("refused") && !r[1].contains("loaded"),
                "without the SDK class the JVM refuses the library");
    }

    private static void brokenFactoryStopsLoad() throws IOException, InterruptedException {
        String cp = System.getProperty("java.class.path");
        String[] good = probe(cp);
        c.check(good[0].equals("0") && good[1].contains("loaded"), "child JVM loads the library: " + good[1].trim());

        Path dir = compile("com/norvale/android/bluetooth/XQBluetoothFactory.java",
                "package com.norvale.android.bluetooth;\n"
                + "public final class XQBluetoothFactory { public static Object somethingElse; }\n");
        String[] bad = probe(dir + java.io.File.pathSeparator + cp);
        c.check(!bad[0].equals("0") && !bad[0].equals("timeout"), "the load stops the child JVM (exit " + bad[0] + ")");
        c.check(bad[1].contains("Unable to find static field mXQBluetoothManager"), "with the assertion text");
        c.check(!bad[1].contains("loaded"), "before the library could be used");
    }

    private static void run() throws Exception {
        System.load(PanelSim.library().toString());
        String tables = PanelSim.tablesOf(PanelSim.sampleData());
        try (SimProcess sim = PanelSim.start(PanelSim.sampleData(), "--search")) {
            long h = DornSDK.Connect(connection(sim.tcpPort(), ""));
            c.check(h != 0, "Connect over TCP to 127.0.0.1:" + sim.tcpPort());
            if (h == 0) {
                System.out.println("  last error " + DornSDK.DornLastError());
                return;
            }
            try {
                tables(h);
                paramsAndFiles(h);
                realtime(h);
                tableStruct(h, tables);
            } finally {
                DornSDK.Disconnect(h);
            }
            handles(sim.tcpPort());
            search();
        }
        c.equal(0L, DornSDK.Connect("protocol=TCP,address=127.0.0.1,port=1,timeout=500"), "nobody listening: handle 0");
        c.check(DornSDK.DornLastError() < 0, "DornLastError tells why: " + DornSDK.DornLastError());
        c.equal(0L, DornSDK.Connect(null), "a null connection text");
        charset();
        brokenFactoryStopsLoad();
        missingSdkClassRefusesLoad();
    }

    public static void main(String[] args) {
        try {
            run();
        } catch (Throwable t) {
            t.printStackTrace(System.out);
            c.check(false, "unexpected " + t);
        }
        c.finish("DornSDKTest");
    }
}
