// Shows how a script changes an account: the user record is loaded, changed and saved.
var
  User: TCorvaneUser;
begin
  User := TCorvaneUser.Create;
  if User.LoadFromDB(Session.UserID) then
  try
    User.Description := 'Last seen from ' + Session.ClientIP;
    User.SaveChanges;
  finally
    User.Free;
  end;
end.
