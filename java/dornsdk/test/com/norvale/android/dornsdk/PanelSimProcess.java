package com.norvale.android.dornsdk;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The panel simulator executable as a child process on loopback: started with the system
 * choosing its TCP port, which is read from its first output line. It exits by itself after
 * {@code --max-seconds} should a test never get to close it.
 */
final class PanelSimProcess implements AutoCloseable {
    private static final Pattern PORT_LINE = Pattern.compile("^ovx-panel-sim tcp=(\\d+).*");
    private static final int MAX_SECONDS = 120;

    private final Process process;
    private final int tcpPort;

    private PanelSimProcess(Process process, int tcpPort) {
        this.process = process;
        this.tcpPort = tcpPort;
    }

    static Path buildDir() {
        return Path.of(System.getProperty("ovx.build.dir", "build"));
    }

    static Path sourceDir() {
        return Path.of(System.getProperty("ovx.source.dir", "."));
    }

    static Path sampleData() {
        return sourceDir().resolve("sim/panel/sample-panel.txt");
    }

    static Path library() {
        return buildDir().resolve("lib/libdornSDK.so").toAbsolutePath();
    }

    /** Starts the simulator on {@code data}, with extra flags (e.g. "--search"). */
    static PanelSimProcess start(Path data, String... flags) throws IOException {
        List<String> cmd = new ArrayList<>();
        cmd.add(buildDir().resolve("bin/ovx-panel-sim").toString());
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
            Matcher m = line == null ? null : PORT_LINE.matcher(line);
            if (m == null || !m.matches()) {
                throw new IOException("panel simulator did not start: " + line);
            }
            return new PanelSimProcess(p, Integer.parseInt(m.group(1)));
        } catch (IOException | RuntimeException e) {
            p.destroyForcibly();
            throw e;
        }
    }

    int port() {
        return tcpPort;
    }

    /** The [tables] section of a data file: the table-structure text the panel hands out
     * (lines joined by CR LF). */
    static String tablesOf(Path data) throws IOException {
        List<String> lines = new ArrayList<>();
        boolean in = false;
        for (String line : Files.readAllLines(data, StandardCharsets.ISO_8859_1)) {
            if (line.startsWith("[")) {
                in = line.trim().equals("[tables]");
                continue;
            }
            if (in && !line.isBlank() && !line.startsWith("#")) lines.add(line);
        }
        return String.join("\r\n", lines);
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
