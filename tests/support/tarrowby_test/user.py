"""Running a test's program as a user who is not root, as every user of the program is: root passes
checks of ownership and permission that a user fails. Run as root, the suite takes the user nobody
(of every Debian system) with a home, a runtime folder and a temporary folder of its own; run by a
user, it runs the program as that user.

    with UnprivilegedUser() as user:
        Program(server, path, wrapper=user.wrapper, env=user.env)

By hand or from CTest, `python3 -m tarrowby_test.user <command> [args...]` runs one command so and
exits with its code, or with SKIPPED (which CTest is told of) where the user may not reach the
command: a build tree under a home that is closed to others, as root's is."""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

NAME = "nobody"
# The exit code of a command the user may not reach: CTest's SKIP_RETURN_CODE.
SKIPPED = 77


class UnprivilegedUser:
    """A user other than root: `wrapper` is what runs a command as that user (nothing where the
    suite is not root), `env` that user's private folders and names, `uid` its id."""

    def __enter__(self):
        self.root = os.geteuid() == 0
        entry = pwd.getpwnam(NAME) if self.root else pwd.getpwuid(os.geteuid())
        if self.root and entry.pw_uid == 0:
            raise RuntimeError(f"the user {NAME} is root here")
        self.uid, self.gid, self.name = entry.pw_uid, entry.pw_gid, entry.pw_name
        self.folder = tempfile.mkdtemp(prefix="tarrowby-user-")
        os.chmod(self.folder, 0o755)
        self.env = {"USER": self.name, "LOGNAME": self.name}
        for variable, name in (("HOME", "home"), ("XDG_RUNTIME_DIR", "run"), ("TMPDIR", "tmp")):
            path = os.path.join(self.folder, name)
            os.mkdir(path, 0o700)
            if self.root:
                os.chown(path, self.uid, self.gid)
            self.env[variable] = path
        # The user's own settings, caches and data, under its home: none of root's.
        for variable, name in (("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
                               ("XDG_DATA_HOME", ".local/share")):
            self.env[variable] = os.path.join(self.env["HOME"], name)
        self.wrapper = ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                        "--inh-caps=-all", "--"] if self.root else []
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.folder, ignore_errors=True)

    def can_run(self, path):
        """Whether the user may run the file at `path` (every folder above it open to them)."""
        probe = subprocess.run([*self.wrapper, "test", "-x", path], env=dict(os.environ, **self.env), timeout=10)
        return probe.returncode == 0


def main(command):
    with UnprivilegedUser() as user:
        if not user.can_run(command[0]):
            print(f"user: {user.name} may not run {command[0]}: the folders above it are closed to other users")
            return SKIPPED
        print(f"user: running as {user.name} (uid {user.uid})", flush=True)
        return subprocess.run(["timeout", "600", *user.wrapper, *command], env=dict(os.environ, **user.env)).returncode


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: python3 -m tarrowby_test.user <command> [args...]")
    sys.exit(main(sys.argv[1:]))
