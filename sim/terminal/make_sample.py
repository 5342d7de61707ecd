#!/usr/bin/env python3
"""Writes sample-terminal.txt, or with --tft sample-terminal-tft.txt: the data
file of a realistic attendance terminal for ovx-terminal-sim, to standard
output. Deterministic (fixed seed): running it again gives the same file.

A company of 200 staff on three shifts (day 08:00-17:00, late 14:00-22:00,
night 22:00-06:00) punching on one terminal through November 2026: check-in
and check-out (code B 0 and 1), lunch break out/in (2 and 3) on the day
shift, late arrivals, early leaves, absences, a few missed punches; cards
for everyone, one or two fingerprint templates for most, operation logs of
the enrolment and of administration.

    python3 make_sample.py > sample-terminal.txt
    python3 make_sample.py --tft > sample-terminal-tft.txt

Both files hold the same people, templates and punches (the same draws).
sample-terminal.txt is a terminal with 28-byte users and compact attendance
records. sample-terminal-tft.txt is a TFT terminal with text ids
(user_form=72, attlog_form=text40, oplog_form=60; the user id is the user
number as text): each person's group is the department of his shift and the
first time-class slot his shift, and it carries the shifts, departments and
attendance rules the report reads, so its month makes a whole report.
"""
import datetime
import random
import sys

if sys.argv[1:] not in ([], ["--tft"]):
    sys.exit("usage: make_sample.py [--tft] > FILE")
TFT = sys.argv[1:] == ["--tft"]

rng = random.Random(20261101)

FIRST = ["Anna", "Ben", "Clara", "David", "Elena", "Farid", "Greta", "Hugo", "Ines", "Jonas", "Kira", "Lars",
         "Maya", "Nils", "Olga", "Pavel", "Quinn", "Rosa", "Sami", "Tara", "Umar", "Vera", "Wim", "Xenia",
         "Yusuf", "Zoe", "Aiko", "Bruno", "Chen", "Dara", "Emil", "Fatima", "Goran", "Hana", "Ivan", "Jana"]
LAST = ["Adler", "Berg", "Costa", "Dahl", "Eriksen", "Fischer", "Garcia", "Horvat", "Ivanova", "Jensen",
        "Kowalski", "Lindqvist", "Moreau", "Novak", "Olsen", "Petrov", "Quist", "Rossi", "Schmidt", "Tanaka",
        "Ueda", "Varga", "Weber", "Yilmaz", "Zielinski"]

SHIFTS = {"day": (8, 0, 17, 0), "late": (14, 0, 22, 0), "night": (22, 0, 6, 0)}
# The TFT terminal's time classes and departments: one per shift.
SHIFT_IDS = {"day": 1, "late": 2, "night": 3}
SHIFT_NAMES = {"day": "Day", "late": "Late", "night": "Night"}
DEPARTMENTS = {1: "Day shift", 2: "Late shift", 3: "Night shift"}

out = []
w = out.append


def t(dt):
    return dt.strftime("%Y-%m-%d %H:%M:%S")


w("# ovx-terminal-sim data file, written by make_sample.py (do not edit by hand).")
w("# Sections and line forms:")
w("#   [terminal]  name=value: firmware, pin_width, key, user_form (28|72),")
w("#               attlog_form (compact|extended|text40|text22), oplog_form (16|60),")
w("#               block_size, search (answer text beginning with X), clock,")
w("#               class (mono|mono_noos|tft|tft_noos|large|large_wifi), standard_options (0|1),")
w("#               door (door state byte)")
w("#   [options]   name=value options of the terminal")
w("#   [counters]  storage counter position (0-49)|value")
w("#   [users]     pin|pin2|user id|name|privilege byte|password|card|group" + ("|time-class slots" if TFT else ""))
w("#   [templates] pin|finger|flag|template hex")
w("#   [faces]     user id|face index|face hex")
w("#   [attlog]    pin|YYYY-MM-DD hh:mm:ss|code A (verify: 0 password, 1 finger, 2 card)|code B (state)|work code")
w("#   [oplog]     operator pin|YYYY-MM-DD hh:mm:ss|operation|p1|p2|p3|p4|text")
w("#   [workcodes] id|code")
w("#   [files]     name|hex")
if TFT:
    w("#   [rules]     name=value: the attendance rules (company_name, tolerances in minutes, flags)")
    w("#   [departments] number|name")
    w("#   [shifts]    time-class id|name|HH:MM start|HH:MM end")
w("")
w("[terminal]")
if TFT:
    w("class=tft")
w("firmware=Ver 6.60 Apr 28 2015")
w("pin_width=9")
w("user_form=%s" % ("72" if TFT else "28"))
w("attlog_form=%s" % ("text40" if TFT else "compact"))
w("oplog_form=%s" % ("60" if TFT else "16"))
w("block_size=1024")
w("")
w("[options]")
options = [
    ("~Platform", "PW6000"), ("~OS", "1"), ("~ExtendFmt", "0"), ("~XQFPVersion", "9"),
    ("~SerialNumber", "OVX6051026110042"), ("~DeviceName", "Punchwell T6"), ("~OEMVendor", "Harlowen Inc."),
    ("~ProductTime", "2025-10-14 09:31:05"), ("GUID", "8A1F0C3E55D24B7A"), ("MAC", "00:17:61:C8:2A:9E"),
    ("IPAddress", "127.0.0.1"), ("NetMask", "255.0.0.0"), ("GATEIPAddress", "127.0.0.1"), ("UDPPort", "4370"),
    ("TCPPort", "4370"), ("DeviceID", "1"), ("Language", "69"), ("NewLng", "69"), ("IdleMinute", "0"),
    ("LockOn", "150"), ("AlarmAttLog", "99"), ("AlarmOpLog", "99"), ("AlarmReRec", "0"),
    ("RS232BaudRate", "115200"), ("NetworkOn", "1"), ("RS232On", "0"), ("RS485On", "0"), ("VoiceOn", "1"),
    ("MSpeed", "1"), ("IdlePower", "1"), ("AutoPowerOff", "65535"), ("AutoPowerOn", "65535"),
    ("AutoPowerSuspend", "65535"), ("MThreshold", "55"), ("EThreshold", "45"), ("VThreshold", "35"),
    ("ShowScore", "0"), ("UnlockPerson", "1"), ("OnlyPINCard", "0"), ("HiSpeedNet", "1"), ("MustEnroll", "1"),
    ("TOState", "10"), ("TOPin", "10"), ("TOMenu", "60"), ("DtFmt", "0"), ("Must1To1", "0"),
    ("WGFailedID", "0"), ("WGDuressID", "0"), ("WGSiteCode", "0"), ("WGPulseWidth", "100"),
    ("WGPulseInterval", "1000"), ("WiegandFmt", "26"), ("~RFSStart", "0"), ("~RFSLen", "10"), ("~RFFPC", "1"),
    ("~ShowState", "1"), ("ControlOn", "0"), ("ControlStartTime", "0"), ("ControlMinute", "0"),
    ("~LockFunOn", "15"), ("~IsOnlyRFMachine", "0"), ("~RFCardOn", "1"), ("~CustData", ""),
    ("~MaxUserCount", "30"), ("~MaxFingerCount", "10"), ("~MaxAttLogCount", "20"),
]
if TFT:
    tft = {"~Platform": "PW6000_TFT", "~SerialNumber": "OVX6051026110057", "~DeviceName": "Punchwell T8",
           "MAC": "00:17:61:C8:2A:B3"}
    options = [(k, tft.get(k, v)) for k, v in options]
for i in range(1, 7):
    options.append(("AutoAlarm%d" % i, "65535"))
for i in range(1, 17):
    options.append(("AS%d" % i, "0"))
for k, v in options:
    w("%s=%s" % (k, v))

if TFT:
    w("")
    w("[rules]")
    for k, v in [("company_name", "Brightwater Foods Ltd"), ("late_minutes", 5), ("early_minutes", 5),
                 ("repeat_punch_minutes", 3), ("workday_minutes", 480), ("late_as_absent", 1),
                 ("late_absent_minutes", 120), ("early_as_absent", 1), ("early_absent_minutes", 120),
                 ("interval_minutes", 60),
                 # a night shift is dated on the day it starts
                 ("cross_day_to_end", 0),
                 # hours scheduled and attended, late and early in minutes, absences counted
                 ("unit_codes", "2,1,1,0")]:
        w("%s=%s" % (k, v))
    w("")
    w("[departments]")
    for number, name in sorted(DEPARTMENTS.items()):
        w("%d|%s" % (number, name))
    w("")
    w("[shifts]")
    for shift, (sh, sm, eh, em) in SHIFTS.items():
        w("%d|%s|%02d:%02d|%02d:%02d" % (SHIFT_IDS[shift], SHIFT_NAMES[shift], sh, sm, eh, em))

w("")
w("[users]")
users = []
for pin in range(1, 201):
    name = "%s %s" % (rng.choice(FIRST), rng.choice(LAST))
    pin2 = 1000 + pin
    # privilege byte: 0 user, 6 enroller, 14 administrator; bit 0 disables
    priv = 14 if pin <= 2 else 6 if pin <= 5 else 0
    if pin in (77, 154):
        priv |= 1  # left the company
    password = str(rng.randint(1000, 99999)) if rng.random() < 0.15 or pin <= 5 else ""
    card = rng.randint(1000000, 16777215)
    shift = "day" if pin <= 120 else "late" if pin <= 170 else "night"
    group = {"day": 1, "late": 2, "night": 3}[shift]
    users.append((pin, pin2, shift, priv))
    line = "%d|%d|%d|%s|%d|%s|%d|%d" % (pin, pin2, pin2, name, priv, password, card, group)
    if TFT:
        line += "|%d,0,0,0" % SHIFT_IDS[shift]
    w(line)

w("")
w("[templates]")
for pin, _, _, _ in users:
    fingers = [] if rng.random() < 0.06 else [6] if rng.random() < 0.4 else [6, 1]
    for f in fingers:
        n = rng.randint(380, 560)
        data = bytes([0xA1, 0xCA, 0x53, 0x53, 0x32, 0x31]) + bytes(rng.randrange(256) for _ in range(n - 6))
        w("%d|%d|1|%s" % (pin, f, data.hex().upper()))

w("")
w("[workcodes]")
for i, c in enumerate([100, 200, 300, 400], start=1):
    w("%d|%d" % (i, c))

w("")
w("[attlog]")
punches = []
day = datetime.date(2026, 11, 1)
while day.month == 11:
    if day.weekday() < 5:
        for pin, _, shift, priv in users:
            if priv & 1 or rng.random() < 0.04:  # disabled, or absent
                continue
            sh, sm, eh, em = SHIFTS[shift]
            start = datetime.datetime(day.year, day.month, day.day, sh, sm)
            end = datetime.datetime(day.year, day.month, day.day, eh, em)
            if end <= start:
                end += datetime.timedelta(days=1)
            late = rng.random() < 0.08
            cin = start + datetime.timedelta(seconds=rng.randint(-900, -60) if not late else rng.randint(120, 2400))
            early = rng.random() < 0.05
            cout = end + datetime.timedelta(seconds=rng.randint(0, 1500) if not early else -rng.randint(600, 3600))
            verify = 2 if rng.random() < 0.3 else 1
            if rng.random() > 0.01:
                punches.append((cin, pin, verify, 0))
            if shift == "day" and rng.random() < 0.7:
                lo = start.replace(hour=12, minute=0) + datetime.timedelta(seconds=rng.randint(0, 1800))
                punches.append((lo, pin, verify, 2))
                punches.append((lo + datetime.timedelta(seconds=rng.randint(1500, 3300)), pin, verify, 3))
            if rng.random() > 0.01:
                punches.append((cout, pin, verify, 1))
    day += datetime.timedelta(days=1)
punches.sort()
for when, pin, verify, state in punches:
    if when.month != 11:
        continue
    w("%d|%s|%d|%d|0" % (pin, t(when), verify, state))

w("")
w("[oplog]")
# operation codes: 0 power on, 3 alarm, 4 menu entered, 5 settings changed,
# 6 fingerprint enrolled, 7 password enrolled, 8 card enrolled, 9 user deleted
ops = []
base = datetime.datetime(2026, 10, 30, 9, 0, 0)
ops.append((base, 0, 0, (0, 0, 0, 0)))
for i, (pin, _, _, _) in enumerate(users):
    when = base + datetime.timedelta(minutes=2 * i + 5)
    ops.append((when, 1, 6, (pin, 6, 0, 0)))
    ops.append((when + datetime.timedelta(seconds=40), 1, 8, (pin, 0, 0, 0)))
day = datetime.date(2026, 11, 2)
while day.month == 11:
    if rng.random() < 0.3:
        when = datetime.datetime(day.year, day.month, day.day, 7, rng.randint(0, 59), rng.randint(0, 59))
        ops.append((when, rng.choice([1, 2]), 4, (0, 0, 0, 0)))
        ops.append((when + datetime.timedelta(seconds=90), 1, 5, (rng.randint(1, 60), 0, 0, 0)))
    day += datetime.timedelta(days=1)
ops.append((datetime.datetime(2026, 11, 20, 16, 5, 0), 1, 9, (77, 0, 0, 0)))
ops.sort()
for when, op, code, p in ops:
    w("%d|%s|%d|%d|%d|%d|%d|" % (op, t(when), code, p[0], p[1], p[2], p[3]))

sys.stdout.write("\n".join(out) + "\n")
