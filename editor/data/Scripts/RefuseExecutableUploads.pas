// Refuses uploads of program files. Attach it to the "before uploading a file" event.
var
  Ext: string;
begin
  Ext := LowerCase(ExtractFileExt(ObjectName));
  if (Ext = '.exe') or (Ext = '.com') or (Ext = '.sh') then
  begin
    AddToLog('Upload of ' + ObjectName + ' refused for ' + Session.ReqUsername);
    Session.AllowNextOperation := False;
  end;
end.
