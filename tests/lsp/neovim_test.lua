-- Driven by neovim_test.py: Neovim's own LSP client (the 0.7 API) opens a
-- script with a mistake, waits for its diagnostic, goes to a label's
-- definition and renames a subroutine; what it saw is written to the file
-- RILL_RESULT names, one "name: value" a line.
local rill = os.getenv("RILL")
local result = io.open(os.getenv("RILL_RESULT"), "w")
local function say(name, value) result:write(name .. ": " .. tostring(value) .. "\n") result:flush() end

local buf = vim.api.nvim_get_current_buf()
local client_id = vim.lsp.start_client({
  name = "rill",
  cmd = { rill, "--lsp" },
  root_dir = vim.fn.getcwd(),
  handlers = {
    ["textDocument/publishDiagnostics"] = function(err, params, ctx, config)
      vim.lsp.diagnostic.on_publish_diagnostics(err, params, ctx, config)
    end,
  },
})
vim.lsp.buf_attach_client(buf, client_id)

local ok = vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 50)
local diagnostics = vim.diagnostic.get(buf)
say("diagnostics", #diagnostics)
if ok then
  say("diagnostic line", diagnostics[1].lnum)
  say("diagnostic code", diagnostics[1].code or (diagnostics[1].user_data and diagnostics[1].user_data.lsp.code))
end

-- go to the label of the goto on line 2 (1-based), the cursor on its target
vim.api.nvim_win_set_cursor(0, { 2, 6 })
vim.lsp.buf.definition()
vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] ~= 2 end, 50)
say("definition line", vim.api.nvim_win_get_cursor(0)[1])

-- rename the subroutine called on line 1
vim.api.nvim_win_set_cursor(0, { 1, 1 })
vim.lsp.buf.rename("greet")
vim.wait(5000, function() return vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1]:find("greet") ~= nil end, 50)
say("renamed", table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), "|"))

vim.lsp.stop_client(client_id)
result:close()
vim.cmd("qall!")
