// Starts `rill --lsp` for rill files and hands the editor to it: the
// colours come from the grammar, everything else from the server.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const settings = vscode.workspace.getConfiguration("rill");
  const program = settings.get("path") || "rill";
  const importFolder = settings.get("importFolder") || "";
  const server = { command: program, args: ["--lsp"] };
  client = new LanguageClient(
    "rill",
    "rill",
    { run: server, debug: server },
    {
      documentSelector: [{ scheme: "file", language: "rill" }],
      initializationOptions: importFolder ? { importFolder } : {},
    }
  );
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
