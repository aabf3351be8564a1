// Adds every uploaded file to a zip archive beside it. Attach it to the "after a file is
// uploaded" event.
begin
  if not AddToZip(ObjectName, ChangeFileExt(ObjectName, '.zip')) then
    AddToLog('Could not archive ' + ObjectName);
end.
