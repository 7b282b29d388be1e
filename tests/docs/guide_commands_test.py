#!/usr/bin/python3
"""guide_commands_test.py BIN_DIR GUIDE...

The guides' commands as a reader types them: every indented command line of
mkpatch, veltkey, veltreg (and the cd, mkdir, printf and touch lines around
them) runs in a fresh home with the built programs first on PATH, each block
in one shell, and must end with status 0. The patch directories they name
are made from the guide's own "VELTPat.inf" example. Lines that need a
server, a display or root (veltcheck, veltpat, sudo, cpack) are left out.
What the commands leave behind is then checked: the archives, the product
and the settings they wrote."""
import os
import re
import subprocess
import sys
import tempfile

RUN = {"mkpatch", "veltkey", "veltreg", "cd", "mkdir", "printf", "touch"}
SKIP = {"veltcheck", "veltpat", "sudo", "cpack", "cmake", "apt-get"}
SETTINGS = r"HKLM\SOFTWARE\KestroWorks\VELTPatch"


def blocks(path):
    """Runs of command lines indented as code (4 blanks or more)."""
    out, current = [], []
    for line in open(path, encoding="utf-8").read().splitlines():
        words = line.split()
        if line.startswith("    ") and words and words[0] in RUN:
            if not SKIP & set(re.split(r"[\s;&|]+", line)):
                current.append(line.strip())
            continue
        if current:
            out.append(current)
            current = []
    if current:
        out.append(current)
    return out


def inf_example(path):
    """The fenced "VELTPat.inf" example: the first fenced block that starts with [Info]."""
    text = open(path, encoding="utf-8").read()
    for m in re.finditer(r"```\n(.*?)```", text, re.S):
        if m.group(1).startswith("[Info]"):
            return m.group(1)
    raise SystemExit(f"{path}: no VELTPat.inf example")


def make_patch_dirs(work, inf):
    """patch-1.0.0.6/ with the example and its files; patch-1.0.0.5/ with older
    versions of all but the last, as players at 1.0.0.5 have them."""
    files = re.findall(r"^File\d+=(\S+)", inf, re.M)
    for level, names in (("1.0.0.6", files), ("1.0.0.5", files[:-1])):
        for name in names:
            host = os.path.join(work, "patch-" + level, *name.split("\\"))
            os.makedirs(os.path.dirname(host), exist_ok=True)
            with open(host, "wb") as f:
                f.write((name + " at " + level + "\n").encode() * 200)
    new_dir = os.path.join(work, "patch-1.0.0.6")
    with open(os.path.join(new_dir, "VELTPat.inf"), "w", newline="\r\n") as f:
        f.write(inf)
    with open(os.path.join(work, "patch-1.0.0.5", "VELTPat.inf"), "w", newline="\r\n") as f:
        f.write(inf.replace("PatchVersion=1.0.0.6", "PatchVersion=1.0.0.5"))
    return files


def run(block, env, work):
    script = "set -e\n" + "\n".join(block) + "\n"
    r = subprocess.run(["bash", "-c", script], cwd=work, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit(f"status {r.returncode} of\n{script}stdout: {r.stdout}\nstderr: {r.stderr}")
    return r.stdout


def main():
    bin_dir, guides = sys.argv[1], sys.argv[2:]
    publishing = next(g for g in guides if g.endswith("publishing.md"))
    with tempfile.TemporaryDirectory() as work:
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items() if k not in ("VELTPAT_ROOT", "WINEPREFIX", "DISPLAY")}
        env.update(HOME=home, PATH=bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"))
        files = make_patch_dirs(work, inf_example(publishing))
        outputs = []
        count = 0
        for guide in guides:
            for block in blocks(guide):
                outputs.append(run(block, env, work))
                count += len(block)

        problems = []
        for name in ("1005ABCD.EXE", "1005ABCD.EXE.SIG", "1005ABCD.DLT", "1005ABCD.DLT.SIG"):
            if not os.path.isfile(os.path.join(work, name)):
                problems.append(f"no {name}")
        told = "".join(outputs)
        for name in files:
            if not re.search(r"^" + re.escape(name) + r": (patch of|whole)", told, re.M):
                problems.append(f"mkpatch --delta told nothing of {name}")
        product = os.path.join(home, ".local/share/veltpat/drive_c/KESTRO/GAME")
        for name in ("KESTRO.INF", "LANGUAGE.INF"):
            if not os.path.isfile(os.path.join(product, name)):
                problems.append(f"no product file {name}")
        query = run([f"veltreg query '{SETTINGS}'"], env, work)
        public = open(os.path.join(work, "publisher.pub")).read().strip()
        for value, data in (("SigningKey", public), ("UpdateServer", "ftp.example.org"),
                            ("UpdateMirrors", r"ftp2.example.org\0ftp3.example.org:2121")):
            if not re.search(r"^\s+" + value + r"\s+REG_\w+\s+" + re.escape(data) + r"\s*$", query, re.M):
                problems.append(f"{value} is not {data}:\n{query}")
        if problems:
            raise SystemExit("\n".join(problems))
        print(f"{count} command lines of {len(guides)} guides ran")


main()
