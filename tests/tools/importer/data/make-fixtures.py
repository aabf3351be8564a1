#!/usr/bin/env python3
"""Writes the old configuration files that the importer tests read, element by element as the
old version stored them: an XML declaration naming UTF-8, one element per line (CR LF), a tab
per level, the bytes in the Windows-1252 code page; string lists as the Base64 of their streamed
"Strings" property in lines of 76 characters; passwords as MD5 of salt and password.

Run it from anywhere; it rewrites the files next to itself:
  sshdconf.xml          settings with global event scripts (every string value form)
  sshdusers.xml         users with keys, virtual folders, rights and event scripts
  sshdusers-utf16.xml   the same user list as UTF-16 with a byte-order mark and blank lines
  stringlist-forms.xml  settings whose script lists use the forms the old writer did not pick
  ServerKey.rsa         the old host key (the SSH tests' RSA fixture key)
"""

import base64
import hashlib
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SSH_DATA = os.path.join(HERE, "..", "..", "..", "ssh", "data")
CRLF = "\r\n"


def read_text(name):
    with open(os.path.join(SSH_DATA, name), encoding="ascii") as f:
        return f.read()


# ---- The streamed string list ----

def string_value(line, form=None):
    """One string value; without a form, the one the old writer chose."""
    utf8 = line.encode("utf-8")
    units = len(line.encode("utf-16-le")) // 2
    if form is None:
        if len(utf8) < 2 * units:
            form = 0x14 if any(b >= 0x80 for b in utf8) else (0x0C if len(utf8) > 255 else 0x06)
        else:
            form = 0x12
    if form == 0x06:
        data = line.encode("cp1252")
        return bytes([0x06, len(data)]) + data
    if form == 0x0C:
        data = line.encode("cp1252")
        return bytes([0x0C]) + struct.pack("<I", len(data)) + data
    if form == 0x12:
        return bytes([0x12]) + struct.pack("<I", units) + line.encode("utf-16-le")
    return bytes([0x14]) + struct.pack("<I", len(utf8)) + utf8


def strings_property(lines, forms=None, end_marker=False):
    data = bytes([7]) + b"Strings" + bytes([0x01])
    for i, line in enumerate(lines):
        data += string_value(line, forms[i] if forms else None)
    data += bytes([0x00])
    if end_marker:
        data += bytes([0x00])  # an empty property name: the end of the property stream
    return data


# ---- Elements ----

def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def element(level, name, text="", children=""):
    tabs = "\t" * level
    if not text and not children:
        return f"{tabs}<{name}/>{CRLF}"
    if not children:
        return f"{tabs}<{name}>{escape(text)}</{name}>{CRLF}"
    return f"{tabs}<{name}>{escape(text)}{CRLF}{children}{tabs}</{name}>{CRLF}"


def defined_properties(level, data):
    text = base64.b64encode(data).decode("ascii")
    lines = "".join("\t" * (level + 1) + text[i:i + 76] + CRLF for i in range(0, len(text), 76))
    return element(level, "DefinedProperties", "", lines)


def string_list(level, name, lines, forms=None, end_marker=False):
    children = defined_properties(level + 1, strings_property(lines, forms, end_marker)) if lines else ""
    return element(level, name, "(TStringList)", children)


def boolean(value):
    return "True" if value else "False"


def number(value):
    """At most six significant digits, as the old writer wrote single and date-time values."""
    return format(value, ".6g")


HANDLER_LISTS = [
    "OnClientConnection", "OnSftpBeforeSendSoftwareID", "OnAuthPKI", "OnAuthPwd", "OnAuthKbd",
    "OnBeforeOpenSftp", "OnSftpBeforeMakeDir", "OnSftpBeforeListDir", "OnSftpBeforeDelDir",
    "OnSftpBeforeRenDir", "OnSftpBeforeDelFile", "OnSftpBeforeRenFile", "OnSftpBeforeModFile",
    "OnSftpBeforeGetFile", "OnSftpBeforePutFile", "OnFileUploaded", "OnFileDownloaded", "OnSftpClosed",
    "OnBeforeOpenShell", "OnBeforeOpenCmd", "OnBeforeOpenClientFwd", "OnBeforeOpenServerFwd",
]


def event_handlers(level, lists, forms=None, end_marker=False):
    children = "".join(
        string_list(level + 1, name, lists.get(name, []), (forms or {}).get(name), end_marker)
        for name in HANDLER_LISTS)
    return element(level, "EventHandlers", "(TSSHEventHandlers)", children)


RIGHTS = ["canGetFile", "canPutFile", "canDelFile", "canModFile", "canRenFile", "canListDir",
          "canMakeDir", "canDelDir", "canRenDir"]


def permissions(level, granted):
    children = "".join(element(level + 1, r, boolean(r in granted)) for r in RIGHTS)
    return element(level, "Permissions", "(TPermissions)", children)


def document(root, children):
    return '<?xml version="1.0" encoding="utf-8"?>' + CRLF + element(0, root, "", children)


def write(name, text, encoding="cp1252"):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(text.encode(encoding) if isinstance(text, str) else text)


# ---- sshdconf.xml ----

LONG_SCRIPT = "C:\\Scripts\\" + "deep\\" * 50 + "closed.pas"  # over 255 characters

GLOBAL_SCRIPTS = {
    "OnClientConnection": ["C:\\Scripts\\connect.pas"],
    "OnAuthPKI": ["C:\\Scripts\\pki.pas"],
    "OnAuthPwd": ["C:\\Scripts\\pwd-a.pas", "", "C:\\Scripts\\pwd-b.js"],
    "OnFileUploaded": ["C:\\Scripts\\Ablage für Größen.pas"],
    "OnSftpClosed": [LONG_SCRIPT],
    "OnBeforeOpenShell": ["äöü"],
    "OnBeforeOpenServerFwd": ["  C:\\Scripts\\fwd.pas  "],
}


def settings(level, scripts, forms=None, end_marker=False):
    values = [
        ("BindIP", "192.168.10.5"), ("Port", "2222"), ("Timeout", "300"), ("OverrideTimeout", "True"),
        ("Banner", "Séance & Co <SFTP>"), ("LogPath", "D:\\Logs\\SFTP\\"),
        ("ServerKeyFile", "C:\\Old\\ServerKey.rsa"), ("LogDetail", "ldVerbose"), ("MaxConn", "40"),
        ("MaxSubConn", "4"), ("AllowedIPs", "10.0.0.0/255.0.0.0\r\n192.168.1.7"), ("ConnDelay", number(1.5)),
        ("MaxTries", "7"), ("TarpitDelay", "30"), ("AllowedFwd", "127.0.0.1"), ("ConfigFileGeneration", "12"),
        ("AdminIP", "127.0.0.1"), ("AdminPort", "44381"), ("AdminPassHash", "0123456789abcdef0123456789abcdef"),
        ("ZCompress", "True"), ("SFTPVerList", "3,4,5,6"), ("AuthList", "0,1"), ("MacList", "0,1,2"),
        ("CryptoList", "16,17,18"), ("ForceUTF8", "False"), ("SMTPHost", "mail.example.org"), ("SMTPPort", "587"),
        ("SMTPSender", "sftp@example.org"), ("SMTPUser", "sftp-mailer"), ("SMTPPass", "mail-secret"),
    ]
    return "".join(element(level, n, v) for n, v in values) + event_handlers(level, scripts, forms, end_marker)


write("sshdconf.xml", document("SSHDConfig", settings(1, GLOBAL_SCRIPTS)))

# Every value form a reader must accept, most of them where the writer would pick another one,
# and the empty property name that may end the stream.
write("stringlist-forms.xml", document("SSHDConfig", settings(1, {
    "OnClientConnection": ["plain.pas", "short.pas", "wide.pas", "utf8-ä.pas", "ansi-ä.pas"],
}, forms={"OnClientConnection": [0x06, 0x0C, 0x12, 0x14, 0x06]}, end_marker=True)))

# ---- sshdusers.xml ----


def password_hash(salt, password):
    return hashlib.md5((salt + password).encode("cp1252")).hexdigest()


def pub_keys(level, keys):
    items = "".join(
        element(level + 1, "TSSHPubKeyCollectionItem", "",
                (element(level + 2, "KeyName", name) if name else "") + string_list(level + 2, "PubKey", lines))
        for name, lines in keys)
    return element(level, "PubKeys", "(TSSHPubKeyCollection)", items)


def folders(level, entries):
    items = "".join(
        element(level + 1, "TSSHFolderCollectionItem", "",
                (element(level + 2, "VirtualDir", virtual) if virtual else "") +
                (element(level + 2, "ActualDir", actual) if actual else "") +
                permissions(level + 2, granted) + element(level + 2, "Visible", boolean(visible)))
        for virtual, actual, granted, visible in entries)
    return element(level, "VirtualFolders", "(TSSHFolderCollection)", items)


def user(level, name="", description="", salt="", password="", keys=(), home="", rights=(), vfolders=(),
         auth_types=0, auth_all=False, ssh=False, sftp=False, forward=False, status="asEnabled",
         auto_disable=False, auto_when=0.0, allowed_ips="", allowed_fwd="", safe_up=False, win_passwd=False,
         scripts=None):
    n = level + 1
    texts = lambda pairs: "".join(element(n, k, v) for k, v in pairs if v)
    children = (texts([("Username", name), ("Description", description), ("Salt", salt),
                       ("Password", password_hash(salt, password) if salt else "")]) +
                pub_keys(n, keys) + texts([("HomeDir", home)]) + permissions(n, rights) + folders(n, vfolders) +
                element(n, "AuthTypes", str(auth_types)) + element(n, "AuthAll", boolean(auth_all)) +
                element(n, "AllowSSH", boolean(ssh)) + element(n, "AllowSFTP", boolean(sftp)) +
                element(n, "AllowForward", boolean(forward)) + element(n, "AccountStatus", status) +
                element(n, "AutoDisable", boolean(auto_disable)) +
                (element(n, "AutoDisWhen", number(auto_when)) if auto_when else "") +
                texts([("AllowedIPs", allowed_ips), ("AllowedFwd", allowed_fwd)]) +
                element(n, "UseSafeUp", boolean(safe_up)) + element(n, "WinPasswd", boolean(win_passwd)) +
                event_handlers(n, scripts or {}))
    return element(level, "TSSHUserCollectionItem", "", children)


RSA_KEY = [read_text("rsa-pem.pub").strip()]
DSA_KEY = read_text("dsa-rfc4716.pub").splitlines()
DSA_KEY_WITH_GAPS = DSA_KEY[:2] + ["", "  "] + DSA_KEY[2:4] + [""] + DSA_KEY[4:]

USERS = "".join([
    user(2, name="alice", description="Accounts department", salt="1A2B3C4D", password="alice-secret",
         keys=[("alice-rsa", RSA_KEY), ("alice-dsa", DSA_KEY_WITH_GAPS)], home="/srv/sftp/alice",
         rights={"canGetFile", "canPutFile", "canListDir"},
         vfolders=[("docs", "/srv/shared/docs", {"canGetFile", "canListDir"}, True),
                   ("", "/srv/shared/nameless", {"canGetFile"}, True)],
         auth_types=6, ssh=True, sftp=True, auto_disable=True, auto_when=73051.5,
         allowed_ips="10.1.2.0/255.255.255.0", safe_up=True,
         scripts={"OnSftpBeforePutFile": ["C:\\Scripts\\a.pas", "C:\\Scripts\\b.pas", "C:\\Scripts\\c.pas"],
                  "OnAuthPwd": ["C:\\Scripts\\alice-pwd.pas"]}),
    user(2, description="an account without a name", salt="00000000", password="nobody",
         scripts={"OnAuthPwd": ["C:\\Scripts\\nobody.pas"]}),
    user(2, name="bob", salt="FFEE0011", password="Grüße!", home="C:\\SFTP\\bob",
         keys=[("", RSA_KEY), ("bob-empty", ["   ", ""])], rights=set(RIGHTS),
         vfolders=[("share", "D:\\Share", {"canGetFile"}, False), ("gone", "   ", set(), True)],
         auth_types=4, auth_all=True, sftp=True, forward=True, status="asDisabled", allowed_fwd="10.9.8.7:22",
         scripts={"OnBeforeOpenSftp": ["C:\\Scripts\\bob-sftp.pas"]}),
    user(2, name="admin", salt="12345678", password="old-admin", home="/srv/sftp/admin", sftp=True,
         scripts={"OnAuthPwd": ["C:\\Scripts\\admin.pas"]}),
    user(2, name="carol", home="/srv/sftp/carol", auth_types=4, sftp=True, win_passwd=True,
         scripts={"OnClientConnection": ["C:\\Scripts\\carol.pas"], "OnFileDownloaded": ["C:\\Scripts\\dl.pas"]}),
])

users_document = document("SSHDUserCfg", element(1, "Users", "(TSSHUserCollection)", USERS))
write("sshdusers.xml", users_document)

# The same list as another program may have saved it: UTF-16 with a byte-order mark and blank lines.
lines = users_document.split(CRLF)
spaced = CRLF.join(line + (CRLF + ("" if i % 2 else " \t") if i % 7 == 3 else "") for i, line in enumerate(lines))
write("sshdusers-utf16.xml", "\ufeff" + CRLF + spaced, encoding="utf-16-le")

shutil.copyfile(os.path.join(SSH_DATA, "rsa-pem"), os.path.join(HERE, "ServerKey.rsa"))
