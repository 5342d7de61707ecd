import com.norvale.android.dornsdk.DornSDK;

import java.nio.charset.StandardCharsets;

/**
 * Connects to an access-control panel, lists its users and reads its realtime event log.
 *
 * <p>usage: {@code java -cp ovx.jar:. ListUsers /path/to/libdornSDK.so CONNECTION}
 */
public final class ListUsers {
    private ListUsers() {}

    private static String text(byte[] buffer) {
        int n = 0;
        while (n < buffer.length && buffer[n] != 0) n++;
        return new String(buffer, 0, n, StandardCharsets.UTF_8);
    }

    public static void main(String[] args) {
        if (args.length != 2) {
            System.err.println("usage: ListUsers LIBRARY CONNECTION");
            System.exit(2);
        }
        System.load(args[0]);
        long panel = DornSDK.Connect(args[1]);
        if (panel == 0) {
            System.err.println("connect failed");
            System.exit(1);
        }
        try {
            byte[] buffer = new byte[1 << 20];
            int[] length = {buffer.length};
            int rc = DornSDK.GetDeviceData(panel, buffer, length, "user", "Pin\tCardNo\tName", "", "");
            if (rc < 0) {
                System.err.println("reading users failed: " + rc);
                System.exit(1);
            }
            System.out.print("users: " + rc + "\n" + text(buffer));
            length[0] = buffer.length;
            java.util.Arrays.fill(buffer, (byte) 0);
            rc = DornSDK.GetRTLog(panel, buffer, length);
            if (rc < 0) {
                System.err.println("reading the realtime log failed: " + rc);
                System.exit(1);
            }
            System.out.print("events: " + rc + "\n" + text(buffer));
        } finally {
            DornSDK.Disconnect(panel);
        }
    }
}
