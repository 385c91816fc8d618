#!/usr/bin/python3
"""The real program on a virtual X display, against the simulated controller, as a user and a
screen reader meet it: driven only by X input events (xdotool) and read only through the
accessibility bus (AT-SPI).

Runs with Debian's own python3, which has gi and pyatspi. Everything it starts (Xvfb, a private
session bus, the accessibility bus, the simulator, the program) runs in its own process group and
is ended by that group's id on the way out.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

# Waits are generous and every one of them polls: the machine may be busy building.
PATIENCE_S = 60
POLL_S = 0.1

# What the simulator answers, and what its settings dump fills in.
NAME_ANSWER = "name=Kotłownia\r\n"
URL = "http://example.com/vardex.php?id=01"
APN = "internet"
DIGITAL_NOTIFICATIONS = "desinpd- treść powiadomień we logicznych: "
INP2D_LOW = "Pompa w normie"
CONSOLE_HINT = "Ala ma kota"


class Failure(Exception):
    pass


def wait_for(what, probe, patience=PATIENCE_S):
    """Polls probe until it gives something true, and returns that."""
    deadline = time.monotonic() + patience
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # the tree changes while it is read
            last_error = error
        time.sleep(POLL_S)
    detail = f" (last error: {last_error})" if last_error else ""
    raise Failure(f"timed out waiting for {what}{detail}")


def step(text):
    print(f"-- {text}", flush=True)


class Processes:
    """Children in process groups of their own, ended in reverse order of starting."""

    def __init__(self):
        self.started = []

    def start(self, name, args, **options):
        process = subprocess.Popen(args, start_new_session=True, **options)
        self.started.append((name, process))
        return process

    def end_all(self):
        for name, process in reversed(self.started):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                print(f"{name} did not end on SIGTERM; killing it", flush=True)
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()


def start_display(children):
    read_end, write_end = os.pipe()
    children.start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                            "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise Failure("Xvfb did not start")
    return f":{number}"


def start_session_bus(children, env):
    bus = children.start("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, env=env, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        raise Failure("the session bus did not start")
    return address


def bus_has(env, name):
    reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                           env=env, capture_output=True, text=True, timeout=10)
    return "boolean true" in reply.stdout


def start_accessibility_bus(children, env):
    # Qt connects its accessibility bridge at start-up only if org.a11y.Bus is already on the
    # session bus; it does not start it. So the launcher runs, and answers, first.
    children.start("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("org.a11y.Bus on the session bus", lambda: bus_has(env, "org.a11y.Bus"))


def start_simulator(children, simulator, link):
    """A simulator behind the stable link (a new one takes the link over, as a device plugged in
    again takes its name); the process."""
    sim = children.start("vardex-sim", [simulator, "--link", link], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, text=True)
    if not sim.stdout.readline().strip():
        raise Failure("the simulator gave no device path")
    return sim


def unplug_simulator(sim):
    """The end of its input ends it, its link with it, as a pulled cable takes the device away."""
    sim.stdin.close()
    sim.wait(timeout=PATIENCE_S)


class Screen:
    """Real X input: the pointer and the keyboard of the virtual display."""

    def __init__(self, env):
        self.env = env

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def click(self, accessible):
        import pyatspi
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.width <= 0 or box.height <= 0:
            raise Failure(f"{describe(accessible)} has no area on the screen")
        x, y = box.x + box.width // 2, box.y + box.height // 2
        self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", "1")

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def key(self, *names):
        self.xdotool("key", "--delay", "40", *names)


def describe(accessible):
    try:
        return f"{accessible.getRoleName()} \"{accessible.name}\""
    except Exception:
        return "a vanished object"


class Program:
    """The program as AT-SPI shows it."""

    def __init__(self, pid):
        import pyatspi
        self.pyatspi = pyatspi
        self.pid = pid
        self.app = wait_for("the program on the accessibility bus", self.find_application)

    def find_application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def find_all(self, predicate, root=None):
        return self.pyatspi.findAllDescendants(root or self.app, predicate)

    def showing(self, accessible):
        states = accessible.getState()
        return states.contains(self.pyatspi.STATE_SHOWING) and states.contains(self.pyatspi.STATE_VISIBLE)

    def find(self, role, name=None, description=None, root=None):
        """The one object in sight with that role (and name, description), or None."""
        def matches(accessible):
            return (accessible is not None and accessible.getRole() == role
                    and (name is None or accessible.name == name)
                    and (description is None or accessible.description == description)
                    and self.showing(accessible))
        found = self.find_all(matches, root)
        return found[0] if found else None

    def wait_find(self, what, role, name=None, description=None, root=None):
        return wait_for(what, lambda: self.find(role, name, description, root))

    @staticmethod
    def text_of(accessible):
        text = accessible.queryText()
        return text.getText(0, text.characterCount)


def run(args):
    children = Processes()
    workdir = tempfile.TemporaryDirectory(prefix="vardex-desktop-")
    try:
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY", "SESSION_MANAGER",
                     "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
            env.pop(name, None)
        runtime = os.path.join(workdir.name, "runtime")
        os.mkdir(runtime, 0o700)
        env.update(HOME=workdir.name, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(workdir.name, "config"),
                   XDG_DATA_HOME=os.path.join(workdir.name, "data"),
                   # The window records its reads: in this run's own history, never the user's.
                   VARDEX_DATABASE=os.path.join(workdir.name, "history.sqlite"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", LANG="C.UTF-8")
        if "ASAN_OPTIONS" in env:
            # libxkbcommon-x11 hands strndup a keymap name that is not NUL-terminated, which the
            # sanitizer's strict string checks report inside Qt's X11 start-up; every other check,
            # leaks included, stays on for the program.
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"

        step("virtual display, session bus, accessibility bus")
        env["DISPLAY"] = start_display(children)
        env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(children, env)
        start_accessibility_bus(children, env)
        # pyatspi finds the buses through the environment when it is first imported.
        os.environ.update(env)
        for name in ("QT_QPA_PLATFORM", "AT_SPI_BUS_ADDRESS"):
            os.environ.pop(name, None)

        step("simulator and program")
        device = os.path.join(workdir.name, "vardex")
        sim = start_simulator(children, args.simulator, device)
        app_process = children.start("vardextools", [args.program, device], env=env)
        screen = Screen(env)
        program = Program(app_process.pid)
        roles = program.pyatspi

        step("open the port")
        screen.click(program.wait_find("the button to open the port", roles.ROLE_PUSH_BUTTON, "OPEN/CLOSE COM port"))
        program.wait_find("the status \"Status: połączono\"", roles.ROLE_LABEL, "Status: połączono")

        step("type a command, press Enter")
        # The command entry is the combo box beside "Wyślij" (the port box is one too).
        send = program.wait_find("the button \"Wyślij\"", roles.ROLE_PUSH_BUTTON, "Wyślij")
        entry = program.wait_find("the command entry", roles.ROLE_COMBO_BOX, root=send.parent)
        screen.click(entry)
        # What a screen reader says as the entry takes the keyboard: its text field's name (Qt
        # names the combo box itself by the text it holds).
        field = wait_for("the command entry's text field to take the keyboard", lambda: program.find(
            roles.ROLE_TEXT, root=entry) if entry.getState().contains(roles.STATE_FOCUSED) else None)
        if field.name != "Polecenie" or not field.getState().contains(roles.STATE_FOCUSED):
            raise Failure(f"the focused command entry reads as {describe(field)}, not \"Polecenie\"")
        screen.type("name?")
        screen.key("Return")

        step("the answer in the console's accessible text")
        console = program.find(roles.ROLE_TERMINAL, description=CONSOLE_HINT)
        if console is None:
            raise Failure("the console is not in sight as a terminal")
        if console.getState().contains(roles.STATE_EDITABLE):
            raise Failure("the console is offered as editable")
        wait_for("the controller's answer in the console",
                 lambda: program.text_of(console) == NAME_ANSWER.replace("\r\n", "\n"))

        step("save the console to a file")
        contents = save_console(program, screen, workdir.name, "konsola.txt")
        if contents.decode().replace("\r\n", "\n") != program.text_of(console):
            raise Failure("the saved file differs from the console's text")
        if contents != NAME_ANSWER.encode():
            raise Failure(f"the saved console holds {contents!r}, not {NAME_ANSWER.encode()!r}")

        step("open each page and see its fields filled")
        page_checks = [
            ("Ustawienia ogólne", lambda: program.text_of(
                program.find(roles.ROLE_TEXT, "HttpUrl:")) == URL),
            ("Ustawienia GSM", lambda: program.text_of(program.find(roles.ROLE_TEXT, "APN:")) == APN),
            ("Ustawienia Numerów", lambda: program.find(roles.ROLE_LIST, "Lista numerów:").childCount > 0),
            ("Panel Kontroli", lambda: program.text_of(program.find(roles.ROLE_TEXT, "Opóźnienie t=")) != ""
             and filled_status_cell(program)),
            ("Konsola", lambda: program.find(roles.ROLE_PUSH_BUTTON, "uptime") is not None),
        ]
        for caption, filled in page_checks:
            screen.click(program.wait_find(f"the tab \"{caption}\"", roles.ROLE_PAGE_TAB, caption))
            wait_for(f"the fields of \"{caption}\" filled", filled)

        step("name the history's database in the window: a read is kept there, and the history window shows it")
        named = os.path.join(workdir.name, "wybrana.sqlite")
        screen.click(program.wait_find("the menu \"Plik\"", roles.ROLE_MENU_ITEM, "Plik"))
        screen.click(program.wait_find("the item \"Baza historii…\"", roles.ROLE_MENU_ITEM, "Baza historii…"))
        answer_dialog(program, screen, "the box \"Baza historii\"", named)
        screen.click(program.wait_find("the tab \"Ustawienia ogólne\"", roles.ROLE_PAGE_TAB, "Ustawienia ogólne"))
        wait_for("the general page filled again", lambda: program.text_of(
            program.find(roles.ROLE_TEXT, "HttpUrl:")) == URL)
        screen.click(program.wait_find("the menu \"Plik\"", roles.ROLE_MENU_ITEM, "Plik"))
        screen.click(program.wait_find("the item \"Historia konfiguracji\"", roles.ROLE_MENU_ITEM,
                                       "Historia konfiguracji"))
        program.wait_find("the database named in the history window", roles.ROLE_LABEL, f"Baza historii: {named}")
        program.wait_find("the unit read, in the history named", roles.ROLE_TABLE_CELL, "Kotłownia")
        screen.click(program.wait_find("the history window's \"Zamknij\"", roles.ROLE_PUSH_BUTTON, "Zamknij"))
        wait_for("the history window closed", lambda: program.find(roles.ROLE_LABEL, f"Baza historii: {named}") is None)

        step("choose an input and a condition: its notification text is shown")
        screen.click(program.wait_find("the tab \"Configuracja Zdarzeń\"", roles.ROLE_PAGE_TAB, "Configuracja Zdarzeń"))
        screen.click(program.wait_find("the input INP2D", roles.ROLE_LIST_ITEM, "INP2D"))
        screen.click(program.wait_find("the condition \"niski\"", roles.ROLE_RADIO_BUTTON, "niski"))
        wait_for("the text for INP2D going low", lambda: program.text_of(
            program.find(roles.ROLE_TEXT, DIGITAL_NOTIFICATIONS)) == INP2D_LOW)

        step("the device pulled and plugged while the refresh runs: taken back by itself")
        screen.click(program.wait_find("the tab \"Panel Kontroli\"", roles.ROLE_PAGE_TAB, "Panel Kontroli"))
        screen.click(program.wait_find("the box \"Odśwież automatycznie\"", roles.ROLE_CHECK_BOX,
                                       "Odśwież automatycznie"))
        unplug_simulator(sim)
        program.wait_find("the status \"Status: rozłączono\"", roles.ROLE_LABEL, "Status: rozłączono")
        lost = f"Utracono połączenie z urządzeniem {device}. Program połączy się z nim sam, gdy wróci."
        program.wait_find("the loss told in the status bar", roles.ROLE_LABEL, lost)
        if program.find(roles.ROLE_DIALOG) is not None or program.find(roles.ROLE_ALERT) is not None:
            raise Failure("the loss brought a box to click")
        sim = start_simulator(children, args.simulator, device)
        program.wait_find("the status \"Status: połączono\" again", roles.ROLE_LABEL, "Status: połączono")
        wait_for("the loss's notice gone", lambda: program.find(roles.ROLE_LABEL, lost) is None)
        box = program.find(roles.ROLE_CHECK_BOX, "Odśwież automatycznie")
        if not box.getState().contains(roles.STATE_CHECKED):
            raise Failure("\"Odśwież automatycznie\" is no longer ticked after the device came back")

        step("the bench station takes a unit on its one port: the verdict and the counters heard")
        profile = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "settings-v1.json")
        unit_port = os.path.join(workdir.name, "vardex-unit")
        start_simulator(children, args.simulator, unit_port)
        screen.click(program.wait_find("the menu \"Plik\"", roles.ROLE_MENU_ITEM, "Plik"))
        screen.click(program.wait_find("the item \"Stanowisko seryjne…\"", roles.ROLE_MENU_ITEM,
                                       "Stanowisko seryjne…"))
        screen.click(program.wait_find("the station's profile field", roles.ROLE_TEXT, "Profil:"))
        screen.type(os.path.abspath(profile))
        screen.click(program.wait_find("the choice \"Jeden port:\"", roles.ROLE_RADIO_BUTTON, "Jeden port:"))
        screen.click(program.wait_find("the station's port field", roles.ROLE_TEXT, "Port"))
        screen.type(unit_port)
        screen.click(program.wait_find("the button \"Start\"", roles.ROLE_PUSH_BUTTON, "Start"))
        program.wait_find("the verdict \"Jednostka u01: PASS\"", roles.ROLE_LABEL, "Jednostka u01: PASS")
        program.wait_find("the batch's counters", roles.ROLE_LABEL, "Jednostek: 1, PASS: 1, FAIL: 0.")
        screen.click(program.wait_find("the button \"Stop\"", roles.ROLE_PUSH_BUTTON, "Stop"))
        program.wait_find("the batch ended", roles.ROLE_LABEL,
                          "Partia zakończona. Jednostek: 1, PASS: 1, FAIL: 0.")

        step("the station leaves alone the main window's port, watched by the node its link leads to")
        node = os.path.realpath(device)
        screen.click(program.wait_find("the station's port field", roles.ROLE_TEXT, "Port"))
        screen.key("ctrl+a")
        screen.type(node)
        screen.click(program.wait_find("the button \"Start\"", roles.ROLE_PUSH_BUTTON, "Start"))
        notes = program.wait_find("the station's list", roles.ROLE_TEXT, "Komunikaty stanowiska")
        left_alone = f"Pomijam port {node}: używa go okno główne programu. Gdy go zwolni, podłącz jednostkę ponownie."
        wait_for("the port left alone in the station's list", lambda: left_alone in program.text_of(notes))
        screen.click(program.wait_find("the button \"Stop\"", roles.ROLE_PUSH_BUTTON, "Stop"))
        program.wait_find("the batch ended without a unit", roles.ROLE_LABEL,
                          "Partia zakończona. Jednostek: 0, PASS: 0, FAIL: 0.")
        program.wait_find("the main window still connected", roles.ROLE_LABEL, "Status: połączono")

        step("close the program")
        screen.click(program.wait_find("the button \"Wyjdź\"", roles.ROLE_PUSH_BUTTON, "Wyjdź"))
        code = app_process.wait(timeout=PATIENCE_S)
        if code != 0:
            raise Failure(f"the program ended with exit code {code}")
        with open(os.path.join(workdir.name, "config", "vardextools", "vardextools.conf"), encoding="utf-8") as file:
            if named not in file.read():
                raise Failure("the database named is not remembered for the next start")
    finally:
        children.end_all()
        workdir.cleanup()


def answer_dialog(program, screen, what, text):
    """Types text into the dialog that opens, into the field that has the keyboard, and Return."""
    roles = program.pyatspi
    dialog = program.wait_find(what, roles.ROLE_DIALOG)
    wait_for(f"the text field of {what} to take the keyboard",
             lambda: program.find_all(lambda a: a is not None and a.getRole() == roles.ROLE_TEXT
                                      and a.getState().contains(roles.STATE_FOCUSED), dialog))
    screen.type(text)
    screen.key("Return")
    wait_for(f"{what} to close", lambda: program.find(roles.ROLE_DIALOG) is None)


def save_console(program, screen, folder, name):
    """"Tekst", "Zapisz do pliku", a new file name typed into the save dialog: the file's bytes."""
    roles = program.pyatspi
    path = os.path.join(folder, name)
    screen.click(program.wait_find("the menu \"Tekst\"", roles.ROLE_MENU_ITEM, "Tekst"))
    screen.click(program.wait_find("the item \"Zapisz do pliku\"", roles.ROLE_MENU_ITEM, "Zapisz do pliku"))
    answer_dialog(program, screen, "the save dialog", path)
    wait_for("the saved file", lambda: os.path.exists(path))
    with open(path, "rb") as file:
        return file.read()


def filled_status_cell(program):
    """The status grid shows a value beside its first sensor."""
    grid = program.find(program.pyatspi.ROLE_TABLE)
    return grid is not None and grid.queryTable().getAccessibleAt(1, 1).name != ""


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()
    try:
        run(args)
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
