package com.norvale.testsupport;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A simulator executable (panel or terminal) as a child process on loopback, the system choosing
 * its ports, which are read from its first output line ("PROGRAM tcp=N[ udp=N]..."). It exits by
 * itself after {@code --max-seconds} should a test never get to close it. Shared by the JVM tests
 * of every binding; not shipped.
 */
public final class SimProcess implements AutoCloseable {
    private static final Pattern PORTS = Pattern.compile("^(\\S+) tcp=(\\d+)(?: udp=(\\d+))?.*");
    private static final int MAX_SECONDS = 120;

    private final Process process;
    private final int tcpPort;
    private final int udpPort;

    private SimProcess(Process process, int tcpPort, int udpPort) {
        this.process = process;
        this.tcpPort = tcpPort;
        this.udpPort = udpPort;
    }

    public static Path buildDir() {
        return Path.of(System.getProperty("ovx.build.dir", "build"));
    }

    public static Path sourceDir() {
        return Path.of(System.getProperty("ovx.source.dir", "."));
    }

    /**
     * Starts {@code program} ("ovx-panel-sim", "ovx-terminal-sim") from the build's bin/ on
     * {@code data}, with extra flags (e.g. "--search"); its port line must name the program.
     */
    public static SimProcess start(String program, Path data, String... flags) throws IOException {
        List<String> cmd = new ArrayList<>();
        cmd.add(buildDir().resolve("bin").resolve(program).toString());
        cmd.add("--data");
        cmd.add(data.toString());
        cmd.add("--port");
        cmd.add("0");
        cmd.add("--max-seconds");
        cmd.add(Integer.toString(MAX_SECONDS));
        cmd.addAll(List.of(flags));
        ProcessBuilder pb = new ProcessBuilder(cmd);
        pb.redirectError(ProcessBuilder.Redirect.INHERIT);
        Process p = pb.start();
        try {
            BufferedReader out = new BufferedReader(
                    new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8));
            String line = out.readLine();
            Matcher m = line == null ? null : PORTS.matcher(line);
            if (m == null || !m.matches() || !m.group(1).equals(program)) {
                throw new IOException(program + " did not start: " + line);
            }
            int udp = m.group(3) == null ? -1 : Integer.parseInt(m.group(3));
            return new SimProcess(p, Integer.parseInt(m.group(2)), udp);
        } catch (IOException | RuntimeException e) {
            p.destroyForcibly();
            throw e;
        }
    }

    public int tcpPort() {
        return tcpPort;
    }

    /** The UDP port, or -1 where the port line names none. */
    public int udpPort() {
        return udpPort;
    }

    /** A connection text for this simulator over {@code protocol} ("TCP" or "UDP"). */
    public String connection(String protocol) {
        int port = protocol.equals("UDP") ? udpPort : tcpPort;
        return "protocol=" + protocol + ",address=127.0.0.1,port=" + port + ",timeout=2000,senddelay=0";
    }

    @Override
    public void close() {
        process.destroy();
        try {
            if (!process.waitFor(5, TimeUnit.SECONDS)) process.destroyForcibly();
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
        }
    }
}
