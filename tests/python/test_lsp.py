"""`zop-lint server` end to end: a real LSP client drives the server process."""
import json
import os
import pathlib
import shutil
import subprocess

import pytest
import pytest_lsp
from lsprotocol import types
from pytest_lsp import ClientServerConfig, LanguageClient

from cli_support import EXAMPLES, find_command, run_cli

CODE_LINE = "\U0001F600 Use \\code{x<-1} here.\n"  # an emoji before the finding


def uri_of(path):
    return pathlib.Path(path).resolve().as_uri()


def make_client_fixture(encodings):
    @pytest_lsp.fixture(config=ClientServerConfig(server_command=[find_command(), "server"]))
    async def client(lsp_client: LanguageClient, tmp_path):
        params = types.InitializeParams(
            capabilities=types.ClientCapabilities(
                general=types.GeneralClientCapabilities(position_encodings=encodings),
                text_document=types.TextDocumentClientCapabilities(
                    code_action=types.CodeActionClientCapabilities(
                        code_action_literal_support=types.ClientCodeActionLiteralOptions(
                            code_action_kind=types.ClientCodeActionKindOptions(value_set=["quickfix"])
                        )
                    )
                ),
            ),
            root_uri=uri_of(tmp_path),
        )
        await lsp_client.initialize_session(params)
        yield
        await lsp_client.shutdown_session()

    return client


client16 = make_client_fixture([types.PositionEncodingKind.Utf16])
client32 = make_client_fixture([types.PositionEncodingKind.Utf32, types.PositionEncodingKind.Utf16])


async def open_doc(client, path, text, language="latex", version=1):
    client.text_document_did_open(
        types.DidOpenTextDocumentParams(
            text_document=types.TextDocumentItem(uri=uri_of(path), language_id=language, version=version, text=text)
        )
    )
    await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    return client.diagnostics[uri_of(path)]


async def change(client, path, version, start, end, text):
    client.text_document_did_change(
        types.DidChangeTextDocumentParams(
            text_document=types.VersionedTextDocumentIdentifier(uri=uri_of(path), version=version),
            content_changes=[
                types.TextDocumentContentChangePartial(
                    range=types.Range(start=types.Position(*start), end=types.Position(*end)), text=text
                )
            ],
        )
    )
    await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    return client.diagnostics[uri_of(path)]


def by_code(diagnostics, code):
    return [d for d in diagnostics if d.code == code]


async def check_positions_and_edit(client, tmp_path, column):
    paper = tmp_path / "paper.tex"
    paper.write_text("", encoding="utf-8")
    diagnostics = await open_doc(client, paper, CODE_LINE)
    [d] = by_code(diagnostics, "ZOP-CODE-003")
    assert d.range.start == types.Position(0, column)
    assert d.source == "zop-lint"
    assert d.severity == types.DiagnosticSeverity.Warning
    assert d.code_description.href.startswith("http")
    assert "x<-1" in d.message
    # Put the spaces in: the finding goes away.
    diagnostics = await change(client, paper, 2, (0, column + 7), (0, column + 9), " <- ")
    assert not by_code(diagnostics, "ZOP-CODE-003")


@pytest.mark.asyncio
async def test_positions_in_utf16(client16, tmp_path):
    await check_positions_and_edit(client16, tmp_path, 7)  # the emoji is two UTF-16 units


@pytest.mark.asyncio
async def test_positions_in_utf32(client32, tmp_path):
    await check_positions_and_edit(client32, tmp_path, 6)


@pytest.mark.asyncio
async def test_quick_fix_matches_the_command(client16, tmp_path):
    work = tmp_path / "cmd"
    work.mkdir()
    text = "\u00e9t\u00e9 \U0001F600\n\\begin{Sinput}\nlibrary(zoo)\n\\end{Sinput}\n"
    (work / "paper.tex").write_text(text, encoding="utf-8")
    paper = tmp_path / "paper.tex"
    diagnostics = await open_doc(client16, paper, text)
    assert diagnostics
    # Apply every quick fix the server offers, one at a time, like a user would.
    current, version = text, 1
    for _ in range(50):
        result = await client16.text_document_code_action_async(
            types.CodeActionParams(
                text_document=types.TextDocumentIdentifier(uri=uri_of(paper)),
                range=types.Range(start=types.Position(0, 0), end=types.Position(len(current.splitlines()) + 1, 0)),
                context=types.CodeActionContext(diagnostics=[]),
            )
        )
        fixes = [a for a in result or [] if not a.title.startswith("Suppress ")]
        if not fixes:
            break
        [edit] = fixes[0].edit.document_changes[0].edits
        lines = current.splitlines(keepends=True)

        def offset(pos):
            return sum(len(l.encode("utf-16-le")) // 2 for l in lines[: pos.line]) + pos.character

        # Offsets in UTF-16 units: convert through UTF-16 to splice exactly.
        units = current.encode("utf-16-le")
        a, b = offset(edit.range.start) * 2, offset(edit.range.end) * 2
        current = (units[:a] + edit.new_text.encode("utf-16-le") + units[b:]).decode("utf-16-le")
        version += 1
        client16.text_document_did_change(
            types.DidChangeTextDocumentParams(
                text_document=types.VersionedTextDocumentIdentifier(uri=uri_of(paper), version=version),
                content_changes=[types.TextDocumentContentChangeWholeDocument(text=current)],
            )
        )
        await client16.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    assert current != text
    run_cli("--fix", "--exit-zero", "paper.tex", cwd=work)
    assert (work / "paper.tex").read_text(encoding="utf-8") == current


@pytest.mark.asyncio
async def test_suppress_action_silences_the_finding(client16, tmp_path):
    paper = tmp_path / "paper.tex"
    diagnostics = await open_doc(client16, paper, CODE_LINE)
    [d] = by_code(diagnostics, "ZOP-CODE-003")
    result = await client16.text_document_code_action_async(
        types.CodeActionParams(
            text_document=types.TextDocumentIdentifier(uri=uri_of(paper)),
            range=d.range,
            context=types.CodeActionContext(diagnostics=[d]),
        )
    )
    [suppress] = [a for a in result if a.title == "Suppress ZOP-CODE-003 on this line"]
    [edit] = suppress.edit.document_changes[0].edits
    assert edit.new_text == " % zop-lint: ignore ZOP-CODE-003"
    client16.text_document_did_change(
        types.DidChangeTextDocumentParams(
            text_document=types.VersionedTextDocumentIdentifier(uri=uri_of(paper), version=2),
            content_changes=[types.TextDocumentContentChangePartial(range=edit.range, text=edit.new_text)],
        )
    )
    await client16.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    assert not by_code(client16.diagnostics[uri_of(paper)], "ZOP-CODE-003")
    hover = await client16.text_document_hover_async(
        types.HoverParams(text_document=types.TextDocumentIdentifier(uri=uri_of(paper)), position=d.range.start)
    )
    assert hover is None  # nothing is reported there any more


def frame(obj):
    body = json.dumps(obj).encode("utf-8")
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def test_survives_malformed_messages(tmp_path):
    stream = b"".join(
        [
            frame({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}),
            b"Content-Length: twelve\r\n\r\n",
            b"Content-Length: 5\r\n\r\n{oops",
            frame({"jsonrpc": "2.0", "id": 2, "method": "workspace/nonsense"}),
            frame({"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover",
                   "params": {"textDocument": {"uri": "file:///nowhere.tex"}, "position": {"line": 0, "character": 0}}}),
            frame({"jsonrpc": "2.0", "id": 4, "method": "shutdown"}),
            frame({"jsonrpc": "2.0", "method": "exit"}),
        ]
    )
    proc = subprocess.run([find_command(), "server"], input=stream, capture_output=True, timeout=60, cwd=tmp_path)
    assert proc.returncode == 0
    replies = {}
    out = proc.stdout
    while out:
        head, _, rest = out.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        message = json.loads(rest[:length])
        replies.setdefault(message.get("id"), []).append(message)
        out = rest[length:]
    assert [m["error"]["code"] for m in replies[None]] == [-32700, -32700]
    assert replies[2][0]["error"]["code"] == -32601
    assert replies[3][0]["error"]["code"] == -32602
    assert replies[4][0]["result"] is None


NVIM_SCRIPT = r"""
local client = vim.lsp.start_client({name = 'zop-lint', cmd = {os.getenv('ZOP_LINT_CMD'), 'server'},
                                     root_dir = vim.fn.getcwd()})
vim.cmd('edit ' .. os.getenv('ZOP_NVIM_FILE'))
local buf = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(buf, client)
vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 50)
local items = {}
for _, d in ipairs(vim.diagnostic.get(buf)) do
  local code = d.code
  if code == nil and d.user_data and d.user_data.lsp then code = d.user_data.lsp.code end
  table.insert(items, {lnum = d.lnum, col = d.col, code = code, source = d.source})
end
local f = io.open(os.getenv('ZOP_NVIM_OUT'), 'w')
f:write(vim.fn.json_encode(items))
f:close()
vim.cmd('qa!')
"""


@pytest.mark.skipif(shutil.which("nvim") is None, reason="Neovim is not installed")
def test_neovim_receives_the_diagnostics(tmp_path):
    sample = tmp_path / "flawed.tex"
    shutil.copy(EXAMPLES / "flawed.tex", sample)
    script = tmp_path / "client.lua"
    script.write_text(NVIM_SCRIPT, encoding="utf-8")
    out = tmp_path / "diagnostics.json"
    env = dict(os.environ, ZOP_LINT_CMD=find_command(), ZOP_NVIM_FILE=str(sample), ZOP_NVIM_OUT=str(out),
               HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path), XDG_DATA_HOME=str(tmp_path),
               XDG_STATE_HOME=str(tmp_path))
    # A sanitizer run preloads its runtime for the interpreter; Neovim is not
    # instrumented and must start as usual (the server it runs needs no preload).
    env.pop("LD_PRELOAD", None)
    subprocess.run(["nvim", "--headless", "--clean", "-c", f"luafile {script}"], cwd=tmp_path, env=env,
                   timeout=60, check=True, capture_output=True)
    received = json.loads(out.read_text())
    # What the command reports for the same file, line for line.
    _, report, _ = run_cli("--format", "json", "--no-follow", "--exit-zero", "flawed.tex", cwd=tmp_path)
    expected = sorted((v["rule_id"], v["line"] - 1) for v in json.loads(report)["violations"]
                      if v["file"] == "flawed.tex")
    assert received and all(d["source"] == "zop-lint" for d in received)
    assert sorted((d["code"], d["lnum"]) for d in received) == expected
