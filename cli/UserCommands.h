// The nine commands that edit one account of the configuration database: the account itself,
// its virtual folders and its public keys. Each checks its required options before anything
// else, logs the administrator in, loads the account named by -username (adduser and
// deleteuser load nothing), changes it in memory and saves it whole, and writes its one result
// line.
#pragma once

namespace corvane::cli {

class TCLIRun;

void AddUser(TCLIRun& Run);
void EditUser(TCLIRun& Run);
void DeleteUser(TCLIRun& Run);
void AddVDir(TCLIRun& Run);
void EditVDir(TCLIRun& Run);
void DeleteVDir(TCLIRun& Run);
void AddPK(TCLIRun& Run);
void ImportPK(TCLIRun& Run);
void DeletePK(TCLIRun& Run);

}  // namespace corvane::cli
