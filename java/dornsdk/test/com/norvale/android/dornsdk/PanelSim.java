package com.norvale.android.dornsdk;

import com.norvale.testsupport.SimProcess;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** The panel simulator for the panel client's tests: its sample data, the library, a start. */
final class PanelSim {
    private PanelSim() {}

    static Path sampleData() {
        return SimProcess.sourceDir().resolve("sim/panel/sample-panel.txt");
    }

    static Path library() {
        return SimProcess.buildDir().resolve("lib/libdornSDK.so").toAbsolutePath();
    }

    /** Starts the panel simulator on {@code data}, with extra flags (e.g. "--search"). */
    static SimProcess start(Path data, String... flags) throws IOException {
        return SimProcess.start("ovx-panel-sim", data, flags);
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
}
