// Writes the address and the software of every client that connects into the server's log.
// Attach it to the "on client connection" event of all accounts.
begin
  AddToLog('Connection from ' + Session.ClientIP + ' (' + Session.ClientSoftware + ')');
end.
