<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name></name>
    <message id="nav.appName">
        <source>Quarnel VQD</source>
        <translation>Quarnel VQD</translation>
    </message>
    <message id="nav.appVersion">
        <source>App v.%1</source>
        <extracomment>%1 = {build}</extracomment>
        <translation>App v.%1</translation>
    </message>
    <message id="nav.printerVersion">
        <source>Printer v.%1</source>
        <extracomment>%1 = {firmware}</extracomment>
        <translation>Printer v.%1</translation>
    </message>
    <message id="nav.dashboard">
        <source>Dashboard</source>
        <translation>Dashboard</translation>
    </message>
    <message id="nav.quorvane">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="nav.hpr">
        <source>HPR</source>
        <translation>HPR</translation>
    </message>
    <message id="nav.support">
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message id="nav.settings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="settings.title">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="settings.textFormat">
        <source>Text format</source>
        <translation>Text format</translation>
    </message>
    <message id="settings.ink">
        <source>Ink</source>
        <translation>Ink</translation>
    </message>
    <message id="settings.connection">
        <source>Connection</source>
        <translation>Connection</translation>
    </message>
    <message id="settings.gps">
        <source>GPS</source>
        <translation>GPS</translation>
    </message>
    <message id="settings.pairing">
        <source>Pairing</source>
        <translation>Pairing</translation>
    </message>
    <message id="settings.language">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="settings.lightweight">
        <source>Lightweight mode</source>
        <translation>Lightweight mode</translation>
    </message>
    <message id="common.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="common.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="common.closeNotice">
        <source>Close the notice</source>
        <translation>Close the notice</translation>
    </message>
    <message id="common.restore">
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message id="common.active">
        <source>Active</source>
        <translation>Active</translation>
    </message>
    <message id="common.current">
        <source>Current</source>
        <translation>Current</translation>
    </message>
    <message id="common.delete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="common.import">
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message id="common.upload">
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message id="common.ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="common.select">
        <source>Select</source>
        <translation>Select</translation>
    </message>
    <message id="common.retry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="common.print">
        <source>Print</source>
        <translation>Print</translation>
    </message>
    <message id="common.settings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="common.back">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="common.notFound">
        <source>[ %1 ] is under construction or does not exist</source>
        <extracomment>%1 = {path}</extracomment>
        <translation>[ %1 ] is under construction or does not exist</translation>
    </message>
    <message id="userSettings.resetAllTitle">
        <source>Reset All Settings</source>
        <translation>Reset All Settings</translation>
    </message>
    <message id="userSettings.resetAllBody">
        <source>Are you sure you want to reset all settings to their default values? This action cannot be undone.</source>
        <translation>Are you sure you want to reset all settings to their default values? This action cannot be undone.</translation>
    </message>
    <message id="userSettings.resetAll">
        <source>Reset All</source>
        <translation>Reset All</translation>
    </message>
    <message id="userSettings.resetDone" numerus="yes">
        <source>Reset %n settings to defaults</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Reset %n setting to defaults</numerusform>
            <numerusform>Reset %n settings to defaults</numerusform>
        </translation>
    </message>
    <message id="userSettings.invalidValue">
        <source>Invalid value. Please check the constraints.</source>
        <translation>Invalid value. Please check the constraints.</translation>
    </message>
    <message id="userSettings.restoreToDefault">
        <source>Restore to Default</source>
        <translation>Restore to Default</translation>
    </message>
    <message id="userSettings.restoreValue">
        <source>Restore Value</source>
        <translation>Restore Value</translation>
    </message>
    <message id="userSettings.viewHistory">
        <source>View history</source>
        <translation>View history</translation>
    </message>
    <message id="database.management">
        <source>Database Management</source>
        <translation>Database Management</translation>
    </message>
    <message id="database.openManagement">
        <source>Open Database Management</source>
        <translation>Open Database Management</translation>
    </message>
    <message id="database.importTitle">
        <source>Import Database</source>
        <translation>Import Database</translation>
    </message>
    <message id="database.importAs">
        <source>Import as (rename optional):</source>
        <translation>Import as (rename optional):</translation>
    </message>
    <message id="database.nameLabel">
        <source>Database name</source>
        <translation>Database name</translation>
    </message>
    <message id="database.localTitle">
        <source>Local databases</source>
        <translation>Local databases</translation>
    </message>
    <message id="database.noneLocal">
        <source>No databases found</source>
        <translation>No databases found</translation>
    </message>
    <message id="database.exportToDisk">
        <source>Export to disk</source>
        <translation>Export to disk</translation>
    </message>
    <message id="database.importFromDisk">
        <source>Import from disk</source>
        <translation>Import from disk</translation>
    </message>
    <message id="database.cloudTitle">
        <source>Cloud databases</source>
        <translation>Cloud databases</translation>
    </message>
    <message id="database.noneCloud">
        <source>No databases in cloud</source>
        <translation>No databases in cloud</translation>
    </message>
    <message id="database.deleteTitle">
        <source>Delete Database</source>
        <translation>Delete Database</translation>
    </message>
    <message id="database.nothingToExport">
        <source>No database to export</source>
        <translation>No database to export</translation>
    </message>
    <message id="database.pickerTitle">
        <source>Database</source>
        <translation>Database</translation>
    </message>
    <message id="database.exportCancelled">
        <source>Export cancelled</source>
        <translation>Export cancelled</translation>
    </message>
    <message id="database.fileEmpty">
        <source>Selected file is empty</source>
        <translation>Selected file is empty</translation>
    </message>
    <message id="database.importHint">
        <source>Rename to add as a new database, or keep the name to replace. Restart the app after import.</source>
        <translation>Rename to add as a new database, or keep the name to replace. Restart the app after import.</translation>
    </message>
    <message id="database.nothingToUpload">
        <source>No database to upload</source>
        <translation>No database to upload</translation>
    </message>
    <message id="database.cloud">
        <source>Cloud</source>
        <translation>Cloud</translation>
    </message>
    <message id="database.disk">
        <source>Disk</source>
        <translation>Disk</translation>
    </message>
    <message id="database.confirmDeleteInUse">
        <source>Delete %1, the database in use? The program closes after deleting it. Started again, it begins with a new database.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Delete %1, the database in use? The program closes after deleting it. Started again, it begins with a new database.</translation>
    </message>
    <message id="database.confirmDeleteFile">
        <source>Delete %1? The program closes after deleting it. The database in use, %2, stays as it is.</source>
        <extracomment>%1 = {file}, %2 = {inUse}</extracomment>
        <translation>Delete %1? The program closes after deleting it. The database in use, %2, stays as it is.</translation>
    </message>
    <message id="database.deleted">
        <source>Database deleted</source>
        <translation>Database deleted</translation>
    </message>
    <message id="database.deleteFailed">
        <source>Delete failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Delete failed: %1</translation>
    </message>
    <message id="database.sendingUnsent">
        <source>Sending records not sent yet: %1 left</source>
        <extracomment>%1 = {count}</extracomment>
        <translation>Sending records not sent yet: %1 left</translation>
    </message>
    <message id="database.unsentWillBeLost" numerus="yes">
        <source>%n records have not been sent yet. They will be lost.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record has not been sent yet. It will be lost.</numerusform>
            <numerusform>%n records have not been sent yet. They will be lost.</numerusform>
        </translation>
    </message>
    <message id="database.deleteUnsentUnknown">
        <source>The records in it not sent yet cannot be counted: the file cannot be read. Any it holds are lost with it.</source>
        <translation>The records in it not sent yet cannot be counted: the file cannot be read. Any it holds are lost with it.</translation>
    </message>
    <message id="database.deleteUnsentJournal">
        <source>The records in it not sent yet cannot be counted: a change to it was cut off, and the rollback journal beside it (%1) still holds that change. Any it holds are lost with it.</source>
        <extracomment>%1 = {journal}</extracomment>
        <translation>The records in it not sent yet cannot be counted: a change to it was cut off, and the rollback journal beside it (%1) still holds that change. Any it holds are lost with it.</translation>
    </message>
    <message id="database.deleteUnsentLog">
        <source>The records in it not sent yet cannot be counted: its latest changes are still in the write-ahead log beside it (%1). Any it holds are lost with it.</source>
        <extracomment>%1 = {log}</extracomment>
        <translation>The records in it not sent yet cannot be counted: its latest changes are still in the write-ahead log beside it (%1). Any it holds are lost with it.</translation>
    </message>
    <message id="database.unsentCarried" numerus="yes">
        <source>%n records not sent yet were moved to it and will be sent from there.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record not sent yet was moved to it and will be sent from there.</numerusform>
            <numerusform>%n records not sent yet were moved to it and will be sent from there.</numerusform>
        </translation>
    </message>
    <message id="database.downloadFailed">
        <source>Download failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Download failed: %1</translation>
    </message>
    <message id="database.downloadedAs">
        <source>Database downloaded as %1. Restart the app to use it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Database downloaded as %1. Restart the app to use it.</translation>
    </message>
    <message id="database.exportFailed">
        <source>Export failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Export failed: %1</translation>
    </message>
    <message id="database.exportedTo">
        <source>Database exported to %1</source>
        <extracomment>%1 = {path}</extracomment>
        <translation>Database exported to %1</translation>
    </message>
    <message id="database.importFailed">
        <source>Import failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Import failed: %1</translation>
    </message>
    <message id="database.importedAdded">
        <source>Database imported as %1: the file was added to the database folder; the database in use is unchanged.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Database imported as %1: the file was added to the database folder; the database in use is unchanged.</translation>
    </message>
    <message id="database.importedAs">
        <source>Database imported as %1. Restart the app to use it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Database imported as %1. Restart the app to use it.</translation>
    </message>
    <message id="database.invalidName">
        <source>"%1" is not a plain file name</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>"%1" is not a plain file name</translation>
    </message>
    <message id="database.listCloudFailed">
        <source>Failed to list cloud files: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Failed to list cloud files: %1</translation>
    </message>
    <message id="database.listLocalFailed">
        <source>Failed to list databases: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Failed to list databases: %1</translation>
    </message>
    <message id="database.uploadFailed">
        <source>Upload failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Upload failed: %1</translation>
    </message>
    <message id="database.uploadedAs">
        <source>Database uploaded as %1</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Database uploaded as %1</translation>
    </message>
    <message id="pairing.title">
        <source>Machine pairing</source>
        <translation>Machine pairing</translation>
    </message>
    <message id="pairing.unpairTitle">
        <source>Unpair this machine?</source>
        <translation>Unpair this machine?</translation>
    </message>
    <message id="pairing.unpair">
        <source>Unpair</source>
        <translation>Unpair</translation>
    </message>
    <message id="pairing.paired">
        <source>Paired</source>
        <translation>Paired</translation>
    </message>
    <message id="pairing.notPaired">
        <source>Not paired</source>
        <translation>Not paired</translation>
    </message>
    <message id="pairing.account">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="pairing.type">
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message id="pairing.keyLabel">
        <source>Pairing key</source>
        <translation>Pairing key</translation>
    </message>
    <message id="pairing.showKey">
        <source>Show key</source>
        <translation>Show key</translation>
    </message>
    <message id="pairing.hideKey">
        <source>Hide key</source>
        <translation>Hide key</translation>
    </message>
    <message id="pairing.pairMachine">
        <source>Pair machine</source>
        <translation>Pair machine</translation>
    </message>
    <message id="pairing.harvestData">
        <source>Harvest data</source>
        <translation>Harvest data</translation>
    </message>
    <message id="pairing.syncNow">
        <source>Sync now</source>
        <translation>Sync now</translation>
    </message>
    <message id="pairing.typeHarvester">
        <source>Harvester</source>
        <translation>Harvester</translation>
    </message>
    <message id="pairing.typeForwarder">
        <source>Forwarder</source>
        <translation>Forwarder</translation>
    </message>
    <message id="pairing.typeUnknown">
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message id="pairing.syncIdle">
        <source>Not synced yet</source>
        <translation>Not synced yet</translation>
    </message>
    <message id="pairing.syncRunning">
        <source>Downloading harvest objects...</source>
        <translation>Downloading harvest objects...</translation>
    </message>
    <message id="pairing.syncDone" numerus="yes">
        <source>%n harvest objects available offline</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n harvest object available offline</numerusform>
            <numerusform>%n harvest objects available offline</numerusform>
        </translation>
    </message>
    <message id="pairing.syncDoneOne">
        <source>1 harvest object available offline</source>
        <translation>1 harvest object available offline</translation>
    </message>
    <message id="pairing.syncFailed">
        <source>Sync failed</source>
        <translation>Sync failed</translation>
    </message>
    <message id="pairing.signedOut">
        <source>Signed out</source>
        <translation>Signed out</translation>
    </message>
    <message id="pairing.syncSignedOut">
        <source>The server no longer accepts this machine's session. Press “Sync now” to try again. If it is still refused, unpair the machine and pair it again with its pairing key. Nothing recorded here is lost.</source>
        <translation>The server no longer accepts this machine's session. Press “Sync now” to try again. If it is still refused, unpair the machine and pair it again with its pairing key. Nothing recorded here is lost.</translation>
    </message>
    <message id="pairing.syncNotPaired">
        <source>This machine is not paired yet.</source>
        <translation>This machine is not paired yet.</translation>
    </message>
    <message id="pairing.syncNoOrganization">
        <source>This machine is not a member of any organization.</source>
        <translation>This machine is not a member of any organization.</translation>
    </message>
    <message id="pairing.syncUnreachable">
        <source>Could not reach the server. What is recorded here waits and is sent when the connection is back.</source>
        <translation>Could not reach the server. What is recorded here waits and is sent when the connection is back.</translation>
    </message>
    <message id="pairing.syncServerError">
        <source>The server has a problem right now. What is recorded here waits and is sent later.</source>
        <translation>The server has a problem right now. What is recorded here waits and is sent later.</translation>
    </message>
    <message id="pairing.syncFailedBecause">
        <source>Sync failed: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Sync failed: %1</translation>
    </message>
    <message id="pairing.unpairBody">
        <source>The machine will stop syncing and its local data will be cleared. Make sure it is online first, so markings still waiting to be sent reach the server.</source>
        <translation>The machine will stop syncing and its local data will be cleared. Make sure it is online first, so markings still waiting to be sent reach the server.</translation>
    </message>
    <message id="pairing.unpairWaiting" numerus="yes">
        <source>%n records are still waiting to be sent to the server. They stay on this machine and are sent after the next pairing.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record is still waiting to be sent to the server. It stays on this machine and is sent after the next pairing.</numerusform>
            <numerusform>%n records are still waiting to be sent to the server. They stay on this machine and are sent after the next pairing.</numerusform>
        </translation>
    </message>
    <message id="pairing.unpairNothingWaiting">
        <source>Nothing is waiting to be sent to the server.</source>
        <translation>Nothing is waiting to be sent to the server.</translation>
    </message>
    <message id="pairing.waitingForConnection">
        <source>Unpairing: waiting for the connection to the server…</source>
        <translation>Unpairing: waiting for the connection to the server…</translation>
    </message>
    <message id="pairing.signingOut">
        <source>Unpairing…</source>
        <translation>Unpairing…</translation>
    </message>
    <message id="pairing.stopWaiting">
        <source>Stop waiting</source>
        <translation>Stop waiting</translation>
    </message>
    <message id="pairing.unpairStopped">
        <source>Unpairing stopped. The machine is still paired.</source>
        <translation>Unpairing stopped. The machine is still paired.</translation>
    </message>
    <message id="pairing.keyRefused">
        <source>Account or key was not accepted.</source>
        <translation>Account or key was not accepted.</translation>
    </message>
    <message id="pairing.notPairedBody">
        <source>Enter the machine number and the pairing key from provisioning this machine in the management app. This is done once.</source>
        <translation>Enter the machine number and the pairing key from provisioning this machine in the management app. This is done once.</translation>
    </message>
    <message id="pairing.machineNumber">
        <source>Machine number</source>
        <translation>Machine number</translation>
    </message>
    <message id="pairing.machineNumberHelp">
        <source>Just the number - the rest of the address is added for you.</source>
        <translation>Just the number - the rest of the address is added for you.</translation>
    </message>
    <message id="errors.unreachable">
        <source>Could not reach the server</source>
        <translation>Could not reach the server</translation>
    </message>
    <message id="errors.rejected">
        <source>The server refused the request.</source>
        <translation>The server refused the request.</translation>
    </message>
    <message id="errors.badAnswer">
        <source>The server's answer could not be read.</source>
        <translation>The server's answer could not be read.</translation>
    </message>
    <message id="errors.state">
        <source>This cannot be done right now.</source>
        <translation>This cannot be done right now.</translation>
    </message>
    <message id="errors.notSaved">
        <source>The file could not be saved.</source>
        <translation>The file could not be saved.</translation>
    </message>
    <message id="errors.notOpened">
        <source>The system could not open the file.</source>
        <translation>The system could not open the file.</translation>
    </message>
    <message id="errors.notADatabase">
        <source>The file is not a usable database: it is not SQLite, cut short or damaged.</source>
        <translation>The file is not a usable database: it is not SQLite, cut short or damaged.</translation>
    </message>
    <message id="errors.newerDatabase">
        <source>The database comes from a newer version of the program and cannot be used by this one.</source>
        <translation>The database comes from a newer version of the program and cannot be used by this one.</translation>
    </message>
    <message id="errors.foreignDatabase">
        <source>The file is not a database of this program, or it holds parts this program does not make (such as triggers or views).</source>
        <translation>The file is not a database of this program, or it holds parts this program does not make (such as triggers or views).</translation>
    </message>
    <message id="errors.carryRecordCriteria">
        <source>match criteria</source>
        <translation>match criteria</translation>
    </message>
    <message id="errors.carryRecordMarking">
        <source>marking</source>
        <translation>marking</translation>
    </message>
    <message id="errors.carryRecordMeasurement">
        <source>control measurement</source>
        <translation>control measurement</translation>
    </message>
    <message id="errors.carryRecordLanding">
        <source>landing</source>
        <translation>landing</translation>
    </message>
    <message id="errors.carryRecordLoad">
        <source>forwarder load</source>
        <translation>forwarder load</translation>
    </message>
    <message id="errors.carryRecordSetting">
        <source>setting</source>
        <translation>setting</translation>
    </message>
    <message id="errors.carryRecordUser">
        <source>user</source>
        <translation>user</translation>
    </message>
    <message id="errors.carryRecordEvent">
        <source>machine event</source>
        <translation>machine event</translation>
    </message>
    <message id="errors.carryCollision">
        <source>The file and the database in use both hold %1 (%2), and one of them has not been sent yet or is still needed. Replacing would lose it, so nothing was changed. Let the records not sent yet be sent first.</source>
        <extracomment>%1 = {what}, %2 = {key}</extracomment>
        <translation>The file and the database in use both hold %1 (%2), and one of them has not been sent yet or is still needed. Replacing would lose it, so nothing was changed. Let the records not sent yet be sent first.</translation>
    </message>
    <message id="errors.carryCollisionCriteria">
        <source>match criteria of the same name</source>
        <translation>match criteria of the same name</translation>
    </message>
    <message id="errors.carryCollisionMarkings">
        <source>markings with the same rows</source>
        <translation>markings with the same rows</translation>
    </message>
    <message id="errors.carryCollisionLoadLogs">
        <source>the same log on different loads</source>
        <translation>the same log on different loads</translation>
    </message>
    <message id="errors.carryCollisionOther">
        <source>records of %1 with the same key</source>
        <extracomment>%1 = {table}</extracomment>
        <translation>records of %1 with the same key</translation>
    </message>
    <message id="errors.unreadableRows">
        <source>The table %1 of the file holds values this program cannot read (such as a text where a number or a time belongs).</source>
        <extracomment>%1 = {table}</extracomment>
        <translation>The table %1 of the file holds values this program cannot read (such as a text where a number or a time belongs).</translation>
    </message>
    <message id="errors.moduleBusy">
        <source>The printer module is busy. Try again in a moment.</source>
        <translation>The printer module is busy. Try again in a moment.</translation>
    </message>
    <message id="errors.moduleNotResponding">
        <source>The printer module does not answer.</source>
        <translation>The printer module does not answer.</translation>
    </message>
    <message id="errors.moduleLinkClosed">
        <source>The connection to the printer module is closed.</source>
        <translation>The connection to the printer module is closed.</translation>
    </message>
    <message id="errors.unknown">
        <source>Something went wrong.</source>
        <translation>Something went wrong.</translation>
    </message>
    <message id="errors.databaseFailed">
        <source>The database could not do what was asked.</source>
        <translation>The database could not do what was asked.</translation>
    </message>
    <message id="errors.databaseBusy">
        <source>The database is busy with another program. Try again in a moment.</source>
        <translation>The database is busy with another program. Try again in a moment.</translation>
    </message>
    <message id="errors.databaseFull">
        <source>The disk is full: the database could not be written.</source>
        <translation>The disk is full: the database could not be written.</translation>
    </message>
    <message id="errors.databaseDamaged">
        <source>The database is damaged: parts of it cannot be read.</source>
        <translation>The database is damaged: parts of it cannot be read.</translation>
    </message>
    <message id="errors.databaseCannotOpen">
        <source>The database file could not be opened.</source>
        <translation>The database file could not be opened.</translation>
    </message>
    <message id="errors.schemaMismatch">
        <source>The database&apos;s tables are not those this program makes.</source>
        <translation>The database&apos;s tables are not those this program makes.</translation>
    </message>
    <message id="errors.rowUnreadable">
        <source>A record of the database holds a value this program cannot read.</source>
        <translation>A record of the database holds a value this program cannot read.</translation>
    </message>
    <message id="errors.invalidName">
        <source>The name is not a plain file name.</source>
        <translation>The name is not a plain file name.</translation>
    </message>
    <message id="errors.invalidData">
        <source>A value could not be stored or read as what it is.</source>
        <translation>A value could not be stored or read as what it is.</translation>
    </message>
    <message id="errors.carryNotPossible">
        <source>Records not sent yet cannot go over into the new database, so nothing was changed.</source>
        <translation>Records not sent yet cannot go over into the new database, so nothing was changed.</translation>
    </message>
    <message id="errors.fileTooLarge">
        <source>The file is larger than an import takes.</source>
        <translation>The file is larger than an import takes.</translation>
    </message>
    <message id="errors.noSpace">
        <source>There is not enough free space in the database folder.</source>
        <translation>There is not enough free space in the database folder.</translation>
    </message>
    <message id="errors.fileWithLog">
        <source>The file&apos;s latest changes are still in the write-ahead log beside it; the file alone would lack them.</source>
        <translation>The file&apos;s latest changes are still in the write-ahead log beside it; the file alone would lack them.</translation>
    </message>
    <message id="errors.fileWithJournal">
        <source>A change to the file was cut off: the rollback journal beside it still holds it.</source>
        <translation>A change to the file was cut off: the rollback journal beside it still holds it.</translation>
    </message>
    <message id="errors.notFound">
        <source>The server does not have what was asked for.</source>
        <translation>The server does not have what was asked for.</translation>
    </message>
    <message id="errors.transferStalled">
        <source>The transfer stopped: nothing arrived for too long.</source>
        <translation>The transfer stopped: nothing arrived for too long.</translation>
    </message>
    <message id="errors.transferCancelled">
        <source>The transfer was cancelled.</source>
        <translation>The transfer was cancelled.</translation>
    </message>
    <message id="errors.sessionRefused">
        <source>The machine is signed out: the server no longer accepts its session. Pair it again; nothing recorded here is lost.</source>
        <translation>The machine is signed out: the server no longer accepts its session. Pair it again; nothing recorded here is lost.</translation>
    </message>
    <message id="database.deleteUnreadUncounted">
        <source>Some records of it could not be read, and how many cannot be told; they are lost with it too.</source>
        <translation>Some records of it could not be read, and how many cannot be told; they are lost with it too.</translation>
    </message>
    <message id="database.keptAsideDamagedUncounted">
        <source>Some records of the database in use could not be read, and how many cannot be told; the file is kept as %1 for repair.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Some records of the database in use could not be read, and how many cannot be told; the file is kept as %1 for repair.</translation>
    </message>
    <message id="database.keptAsideDamagedAllRead">
        <source>The database in use is damaged, but every record of it not sent yet could be read; the file is kept as %1 for repair.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>The database in use is damaged, but every record of it not sent yet could be read; the file is kept as %1 for repair.</translation>
    </message>
    <message id="database.keptAsideDamaged" numerus="yes">
        <source>%n records of the database in use could not be read; the file is kept as %1 for repair.</source>
        <extracomment>%1 = {file}, %n = {count}</extracomment>
        <translation>
            <numerusform>%n record of the database in use could not be read; the file is kept as %1 for repair.</numerusform>
            <numerusform>%n records of the database in use could not be read; the file is kept as %1 for repair.</numerusform>
        </translation>
    </message>
    <message id="database.deleteUnread" numerus="yes">
        <source>%n records of it could not be read; they are lost with it too.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record of it could not be read; it is lost with it too.</numerusform>
            <numerusform>%n records of it could not be read; they are lost with it too.</numerusform>
        </translation>
    </message>
    <message id="errors.fileBeingWritten">
        <source>Another program is writing to the file right now.</source>
        <translation>Another program is writing to the file right now.</translation>
    </message>
    <message id="database.deleteUnsentBeingWritten">
        <source>The records in it not sent yet cannot be counted: another program is writing to it right now. Any it holds are lost with it.</source>
        <translation>The records in it not sent yet cannot be counted: another program is writing to it right now. Any it holds are lost with it.</translation>
    </message>
    <message id="database.fileChanged">
        <source>The file changed while it was read: another program wrote to it. Let that program finish, then import it again.</source>
        <translation>The file changed while it was read: another program wrote to it. Let that program finish, then import it again.</translation>
    </message>
    <message id="textFormat.boldLevel">
        <source>Bold level</source>
        <translation>Bold level</translation>
    </message>
    <message id="textFormat.spaceWidth">
        <source>Space width</source>
        <translation>Space width</translation>
    </message>
    <message id="textFormat.tiltedText">
        <source>Tilted Text</source>
        <translation>Tilted Text</translation>
    </message>
    <message id="textFormat.columnWidth">
        <source>Column width</source>
        <translation>Column width</translation>
    </message>
    <message id="textFormat.pixelWidth">
        <source>Pixel width</source>
        <translation>Pixel width</translation>
    </message>
    <message id="textFormat.standardValue">
        <source>Standard value: %1</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Standard value: %1</translation>
    </message>
    <message id="textFormat.small">
        <source>Small</source>
        <translation>Small</translation>
    </message>
    <message id="textFormat.medium">
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message id="textFormat.large">
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message id="textFormat.autoIncreaseId">
        <source>Auto increase Id</source>
        <translation>Auto increase Id</translation>
    </message>
    <message id="textFormat.barPressureSensor">
        <source>Bar Pressure Sensor</source>
        <translation>Bar Pressure Sensor</translation>
    </message>
    <message id="textFormat.showMore">
        <source>Show More Settings</source>
        <translation>Show More Settings</translation>
    </message>
    <message id="textFormat.hideMore">
        <source>Hide More Settings</source>
        <translation>Hide More Settings</translation>
    </message>
    <message id="textFormat.contractorLogo">
        <source>Contractor logo</source>
        <translation>Contractor logo</translation>
    </message>
    <message id="textFormat.noLogo">
        <source>None</source>
        <translation>None</translation>
    </message>
    <message id="textFormat.moveHeadStepTime">
        <source>Time per step when the head is run several times</source>
        <translation>Time per step when the head is run several times</translation>
    </message>
    <message id="textFormat.moveHeadCount">
        <source>Times the head is run out and in</source>
        <translation>Times the head is run out and in</translation>
    </message>
    <message id="textFormat.pixelWidthLimit">
        <source>Column width minus pixel width must be more than %1</source>
        <extracomment>%1 = {gap}</extracomment>
        <translation>Column width minus pixel width must be more than %1</translation>
    </message>
    <message id="log.id">
        <source>Id</source>
        <translation>Id</translation>
    </message>
    <message id="log.log">
        <source>Log</source>
        <translation>Log</translation>
    </message>
    <message id="log.length">
        <source>Length</source>
        <translation>Length</translation>
    </message>
    <message id="log.butt">
        <source>Butt</source>
        <translation>Butt</translation>
    </message>
    <message id="log.mid">
        <source>Mid</source>
        <translation>Mid</translation>
    </message>
    <message id="log.top">
        <source>Top</source>
        <translation>Top</translation>
    </message>
    <message id="log.rank">
        <source>Rank</source>
        <translation>Rank</translation>
    </message>
    <message id="log.show">
        <source>Show log</source>
        <translation>Show log</translation>
    </message>
    <message id="log.time">
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message id="log.tag">
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message id="log.message">
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message id="hpr.title">
        <source>HPR</source>
        <translation>HPR</translation>
    </message>
    <message id="hpr.noObject">
        <source>No harvest object</source>
        <translation>No harvest object</translation>
    </message>
    <message id="hpr.error">
        <source>Error: %1</source>
        <extracomment>%1 = {message}</extracomment>
        <translation>Error: %1</translation>
    </message>
    <message id="hpr.noLogs">
        <source>No logs found for %1</source>
        <extracomment>%1 = {object}</extracomment>
        <translation>No logs found for %1</translation>
    </message>
    <message id="hpr.noCoordinates">
        <source>No coordinates for %1</source>
        <extracomment>%1 = {object}</extracomment>
        <translation>No coordinates for %1</translation>
    </message>
    <message id="hpr.grid">
        <source>Grid</source>
        <translation>Grid</translation>
    </message>
    <message id="hpr.map">
        <source>Map</source>
        <translation>Map</translation>
    </message>
    <message id="hpr.loadLine">
        <source>Load: %1</source>
        <extracomment>%1 = {assortments}</extracomment>
        <translation>Load: %1</translation>
    </message>
    <message id="hpr.tilesUnreachable">
        <source>The street map cannot be reached</source>
        <translation>The street map cannot be reached</translation>
    </message>
    <message id="update.title">
        <source>Software Update</source>
        <translation>Software Update</translation>
    </message>
    <message id="update.noFiles">
        <source>No files available</source>
        <translation>No files available</translation>
    </message>
    <message id="update.installed">
        <source>Installed</source>
        <translation>Installed</translation>
    </message>
    <message id="update.closeAndInstall">
        <source>Close Application and install</source>
        <translation>Close Application and install</translation>
    </message>
    <message id="update.fileEmpty">
        <source>File is empty</source>
        <translation>File is empty</translation>
    </message>
    <message id="update.cancelled">
        <source>Download cancelled</source>
        <translation>Download cancelled</translation>
    </message>
    <message id="update.currentVersion">
        <source>Current version: %1</source>
        <extracomment>%1 = {build}</extracomment>
        <translation>Current version: %1</translation>
    </message>
    <message id="update.downloadFailed">
        <source>Download failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Download failed: %1</translation>
    </message>
    <message id="update.downloadedTo">
        <source>Downloaded to %1</source>
        <extracomment>%1 = {path}</extracomment>
        <translation>Downloaded to %1</translation>
    </message>
    <message id="update.launchFailed">
        <source>Failed to launch installer: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Failed to launch installer: %1</translation>
    </message>
    <message id="update.listFailed">
        <source>Failed to list files: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Failed to list files: %1</translation>
    </message>
    <message id="update.notSigned">
        <source>Not installed: %1 is not a signed release.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Not installed: %1 is not a signed release.</translation>
    </message>
    <message id="connection.title">
        <source>Connection</source>
        <translation>Connection</translation>
    </message>
    <message id="connection.connect">
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message id="connection.disconnect">
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message id="connection.enable">
        <source>Enable</source>
        <translation>Enable</translation>
    </message>
    <message id="connection.disable">
        <source>Disable</source>
        <translation>Disable</translation>
    </message>
    <message id="connection.initializing">
        <source>Initializing printer...</source>
        <translation>Initializing printer...</translation>
    </message>
    <message id="connection.connected">
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message id="connection.portClosed">
        <source>Port closed</source>
        <translation>Port closed</translation>
    </message>
    <message id="connection.openFailed">
        <source>Failed to open port</source>
        <translation>Failed to open port</translation>
    </message>
    <message id="connection.moduleInBootloader">
        <source>The printer module is waiting for firmware</source>
        <translation>The printer module is waiting for firmware</translation>
    </message>
    <message id="connection.noResponse">
        <source>No response from printer</source>
        <translation>No response from printer</translation>
    </message>
    <message id="connection.selectPort">
        <source>Select a port</source>
        <translation>Select a port</translation>
    </message>
    <message id="connection.portNotAvailable">
        <source>%1 not available</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 not available</translation>
    </message>
    <message id="connection.listingPorts">
        <source>Listing available ports...</source>
        <translation>Listing available ports...</translation>
    </message>
    <message id="dashboard.contractNr">
        <source>Contract nr</source>
        <translation>Contract nr</translation>
    </message>
    <message id="dashboard.idNr">
        <source>ID nr</source>
        <translation>ID nr</translation>
    </message>
    <message id="dashboard.subTitle">
        <source>SubTitle</source>
        <translation>SubTitle</translation>
    </message>
    <message id="dashboard.contractorCollection">
        <source>Contractor Collection</source>
        <translation>Contractor Collection</translation>
    </message>
    <message id="dashboard.idCollection">
        <source>IdCollection</source>
        <translation>IdCollection</translation>
    </message>
    <message id="dashboard.fontSize">
        <source>Font size</source>
        <translation>Font size</translation>
    </message>
    <message id="dashboard.inkLevel">
        <source>Ink level</source>
        <translation>Ink level</translation>
    </message>
    <message id="dashboard.noPressureSensor">
        <source>No pressure sensor</source>
        <translation>No pressure sensor</translation>
    </message>
    <message id="dashboard.reset">
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message id="dashboard.printLogo">
        <source>Print logo</source>
        <translation>Print logo</translation>
    </message>
    <message id="ink.cleanOneToSixteen">
        <source>Clean one to sixteen</source>
        <translation>Clean one to sixteen</translation>
    </message>
    <message id="ink.password">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="ink.serviceTechnician">
        <source>Service Technician</source>
        <translation>Service Technician</translation>
    </message>
    <message id="ink.moveArmWhileCleaning">
        <source>Move arm while cleaning</source>
        <translation>Move arm while cleaning</translation>
    </message>
    <message id="ink.nozzleToClean">
        <source>Nozzle to clean, 0 = All</source>
        <translation>Nozzle to clean, 0 = All</translation>
    </message>
    <message id="ink.cleanNozzles">
        <source>Clean nozzles</source>
        <translation>Clean nozzles</translation>
    </message>
    <message id="ink.abortCleaning">
        <source>Abort cleaning</source>
        <translation>Abort cleaning</translation>
    </message>
    <message id="ink.cleanEveryTwoSeconds">
        <source>Clean every two seconds</source>
        <translation>Clean every two seconds</translation>
    </message>
    <message id="ink.logIn">
        <source>Log in</source>
        <translation>Log in</translation>
    </message>
    <message id="ink.logOut">
        <source>Log out</source>
        <translation>Log out</translation>
    </message>
    <message id="ink.startAdjust">
        <source>Start adjust</source>
        <translation>Start adjust</translation>
    </message>
    <message id="ink.stopAdjust">
        <source>Stop adjust</source>
        <translation>Stop adjust</translation>
    </message>
    <message id="marking.row1">
        <source>Row 1</source>
        <translation>Row 1</translation>
    </message>
    <message id="marking.row2">
        <source>Row 2</source>
        <translation>Row 2</translation>
    </message>
    <message id="marking.deleteTitle">
        <source>Delete marking?</source>
        <translation>Delete marking?</translation>
    </message>
    <message id="marking.manual">
        <source>Manual Marking</source>
        <translation>Manual Marking</translation>
    </message>
    <message id="marking.objectId">
        <source>OBJECT ID</source>
        <translation>OBJECT ID</translation>
    </message>
    <message id="marking.tag">
        <source>TAG</source>
        <translation>TAG</translation>
    </message>
    <message id="marking.none">
        <source>No markings yet</source>
        <translation>No markings yet</translation>
    </message>
    <message id="marking.pending">
        <source>Pending</source>
        <translation>Pending</translation>
    </message>
    <message id="marking.noFreeTag">
        <source>No free tag could be drawn for this object ID</source>
        <translation>No free tag could be drawn for this object ID</translation>
    </message>
    <message id="marking.deleteFailed">
        <source>The marking could not be deleted</source>
        <translation>The marking could not be deleted</translation>
    </message>
    <message id="harvestObject.back">
        <source>Back to harvest objects</source>
        <translation>Back to harvest objects</translation>
    </message>
    <message id="harvestObject.search">
        <source>Search by name or contract...</source>
        <translation>Search by name or contract...</translation>
    </message>
    <message id="harvestObject.entire">
        <source>Entire harvest object</source>
        <translation>Entire harvest object</translation>
    </message>
    <message id="harvestObject.select">
        <source>Select Harvest Object</source>
        <translation>Select Harvest Object</translation>
    </message>
    <message id="harvestObject.close">
        <source>Close harvest object</source>
        <translation>Close harvest object</translation>
    </message>
    <message id="harvestObject.noStems">
        <source>No stems found</source>
        <translation>No stems found</translation>
    </message>
    <message id="harvestObject.noneSelected">
        <source>No Harvest Object Selected</source>
        <translation>No Harvest Object Selected</translation>
    </message>
    <message id="harvestObject.selectPrompt">
        <source>Select a harvest object to view its data and map.</source>
        <translation>Select a harvest object to view its data and map.</translation>
    </message>
    <message id="harvestObject.selectObject">
        <source>Select Harvest Object</source>
        <translation>Select Harvest Object</translation>
    </message>
    <message id="harvestObject.selectSubObject">
        <source>Select Subobject</source>
        <translation>Select Subobject</translation>
    </message>
    <message id="harvestObject.loadFailed">
        <source>Failed to load harvest objects</source>
        <translation>Failed to load harvest objects</translation>
    </message>
    <message id="harvestObject.none">
        <source>No harvest objects available</source>
        <translation>No harvest objects available</translation>
    </message>
    <message id="harvestObject.importHint">
        <source>Import an HPR file to get started.</source>
        <translation>Import an HPR file to get started.</translation>
    </message>
    <message id="harvestObject.machines">
        <source>Machines</source>
        <translation>Machines</translation>
    </message>
    <message id="harvestObject.machineKey">
        <source>Machine key</source>
        <translation>Machine key</translation>
    </message>
    <message id="harvestObject.machineId">
        <source>Machine ID</source>
        <translation>Machine ID</translation>
    </message>
    <message id="harvestObject.objectName">
        <source>Object name</source>
        <translation>Object name</translation>
    </message>
    <message id="harvestObject.objectUserId">
        <source>Object user ID</source>
        <translation>Object user ID</translation>
    </message>
    <message id="harvestObject.subObject">
        <source>Sub-object</source>
        <translation>Sub-object</translation>
    </message>
    <message id="harvestObject.subObjectUserId">
        <source>Sub-object user ID</source>
        <translation>Sub-object user ID</translation>
    </message>
    <message id="harvestObject.subObjectCount">
        <source>%1 subobjects</source>
        <extracomment>%1 = {count}</extracomment>
        <translation>%1 subobjects</translation>
    </message>
    <message id="harvestObject.subObjects" numerus="yes">
        <source>%n subobjects</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n subobject</numerusform>
            <numerusform>%n subobjects</numerusform>
        </translation>
    </message>
    <message id="harvestObject.signedOut">
        <source>Cannot select a harvest object while signed out</source>
        <translation>Cannot select a harvest object while signed out</translation>
    </message>
    <message id="harvestObject.stemsFailed">
        <source>The stems of this object could not be read</source>
        <translation>The stems of this object could not be read</translation>
    </message>
    <message id="support.callUs">
        <source>Call us on %1</source>
        <extracomment>%1 = {number}, the support telephone number</extracomment>
        <translation>Call us on %1</translation>
    </message>
    <message id="support.website">
        <source>Support Website</source>
        <translation>Support Website</translation>
    </message>
    <message id="support.remote">
        <source>Remote Support</source>
        <translation>Remote Support</translation>
    </message>
    <message id="support.notSetUp">
        <source>No support contact has been set up on this machine.</source>
        <translation>No support contact has been set up on this machine.</translation>
    </message>
    <message id="printer.printError">
        <source>Print Error: %1</source>
        <extracomment>%1 = {message}</extracomment>
        <translation>Print Error: %1</translation>
    </message>
    <message id="printer.printCompleted">
        <source>Print Completed %1 : %2</source>
        <extracomment>%1 = {row1}, %2 = {row2}</extracomment>
        <translation>Print Completed %1 : %2</translation>
    </message>
    <message id="printer.headHome">
        <source>home</source>
        <translation>home</translation>
    </message>
    <message id="printer.headOut">
        <source>out</source>
        <translation>out</translation>
    </message>
    <message id="printer.layerFilter">
        <source>Layer Filter</source>
        <translation>Layer Filter</translation>
    </message>
    <message id="printer.logTitle">
        <source>Log</source>
        <translation>Log</translation>
    </message>
    <message id="printer.radiatorOn">
        <source>Activate Radiator</source>
        <translation>Activate Radiator</translation>
    </message>
    <message id="printer.radiatorOff">
        <source>Deactivate Radiator</source>
        <translation>Deactivate Radiator</translation>
    </message>
    <message id="printer.powerPlaneOn">
        <source>Enable powerplane</source>
        <translation>Enable powerplane</translation>
    </message>
    <message id="printer.powerPlaneOff">
        <source>Disable powerplane</source>
        <translation>Disable powerplane</translation>
    </message>
    <message id="printer.moveHeadIn">
        <source>Move head in</source>
        <translation>Move head in</translation>
    </message>
    <message id="printer.moveHeadOut">
        <source>Move Head out</source>
        <translation>Move Head out</translation>
    </message>
    <message id="printer.restart">
        <source>Restart system</source>
        <translation>Restart system</translation>
    </message>
    <message id="printer.miniView">
        <source>Mini view</source>
        <translation>Mini view</translation>
    </message>
    <message id="printer.connect">
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message id="printer.connected">
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message id="printer.notConnected">
        <source>Not connected</source>
        <translation>Not connected</translation>
    </message>
    <message id="printer.contractor">
        <source>Contractor</source>
        <translation>Contractor</translation>
    </message>
    <message id="language.title">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="language.appliesImmediately">
        <source>Applies immediately and is remembered.</source>
        <translation>Applies immediately and is remembered.</translation>
    </message>
    <message id="language.followDevice">
        <source>Follow the device</source>
        <translation>Follow the device</translation>
    </message>
    <message id="language.swedish">
        <source>Swedish</source>
        <translation>Swedish</translation>
    </message>
    <message id="language.english">
        <source>English</source>
        <translation>English</translation>
    </message>
    <message id="lightweight.title">
        <source>Lightweight mode</source>
        <translation>Lightweight mode</translation>
    </message>
    <message id="lightweight.appliesImmediately">
        <source>Applies immediately and is remembered.</source>
        <translation>Applies immediately and is remembered.</translation>
    </message>
    <message id="lightweight.toggle">
        <source>Draw as little as possible</source>
        <translation>Draw as little as possible</translation>
    </message>
    <message id="lightweight.description">
        <source>For computers without a graphics card: no shadows, no ripple on a press, no page transitions, and the map follows the machine in jumps instead of all the time.</source>
        <translation>For computers without a graphics card: no shadows, no ripple on a press, no page transitions, and the map follows the machine in jumps instead of all the time.</translation>
    </message>
    <message id="settingProposal.title">
        <source>Support has requested a change</source>
        <translation>Support has requested a change</translation>
    </message>
    <message id="settingProposal.titleMany" numerus="yes">
        <source>Support wants to change %n settings</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Support has requested a change</numerusform>
            <numerusform>Support wants to change %n settings</numerusform>
        </translation>
    </message>
    <message id="settingProposal.body">
        <source>%1: %2 -&gt; %3</source>
        <extracomment>%1 = {name}, %2 = {from}, %3 = {to}</extracomment>
        <translation>%1: %2 -&gt; %3</translation>
    </message>
    <message id="printerSetting.font">
        <source>Font</source>
        <translation>Font</translation>
    </message>
    <message id="printerSetting.fontHelp">
        <source>Which font, and with it which size, is printed.</source>
        <translation>Which font, and with it which size, is printed.</translation>
    </message>
    <message id="printerSetting.boldLevel">
        <source>Drop level</source>
        <translation>Drop level</translation>
    </message>
    <message id="printerSetting.boldLevelHelp">
        <source>How much ink is laid on. Raise it if the print is too faint, lower it if it smears.</source>
        <translation>How much ink is laid on. Raise it if the print is too faint, lower it if it smears.</translation>
    </message>
    <message id="printerSetting.spaceWidth">
        <source>Space width</source>
        <translation>Space width</translation>
    </message>
    <message id="printerSetting.spaceWidthHelp">
        <source>The distance between the characters.</source>
        <translation>The distance between the characters.</translation>
    </message>
    <message id="printerSetting.printSpeed">
        <source>Print speed</source>
        <translation>Print speed</translation>
    </message>
    <message id="printerSetting.printSpeedHelp">
        <source>How fast the head prints. Too high gives blurred characters, too low lets the print smear.</source>
        <translation>How fast the head prints. Too high gives blurred characters, too low lets the print smear.</translation>
    </message>
    <message id="printerSetting.tiltHead">
        <source>Head tilt</source>
        <translation>Head tilt</translation>
    </message>
    <message id="printerSetting.tiltHeadHelp">
        <source>How much the print head is tilted.</source>
        <translation>How much the print head is tilted.</translation>
    </message>
    <message id="printerSetting.columnWidth">
        <source>Column width</source>
        <translation>Column width</translation>
    </message>
    <message id="printerSetting.columnWidthHelp">
        <source>How wide a column is, which decides how much fits.</source>
        <translation>How wide a column is, which decides how much fits.</translation>
    </message>
    <message id="printerSetting.pixelWidth">
        <source>Dot width</source>
        <translation>Dot width</translation>
    </message>
    <message id="printerSetting.pixelWidthHelp">
        <source>How wide each dot of a character is.</source>
        <translation>How wide each dot of a character is.</translation>
    </message>
    <message id="printerSetting.autoIncrementId">
        <source>Step the serial number automatically</source>
        <translation>Step the serial number automatically</translation>
    </message>
    <message id="printerSetting.autoIncrementIdHelp">
        <source>When on, the serial number counts up after every print. When off, the same number is printed until someone changes it by hand.</source>
        <translation>When on, the serial number counts up after every print. When off, the same number is printed until someone changes it by hand.</translation>
    </message>
    <message id="printerSetting.moveHeadStepMs">
        <source>Time per step when the head is run several times</source>
        <translation>Time per step when the head is run several times</translation>
    </message>
    <message id="printerSetting.moveHeadStepMsHelp">
        <source>How long the head has to go out or in when the button that runs the head several times is used. Raise it if the head does not reach all the way.</source>
        <translation>How long the head has to go out or in when the button that runs the head several times is used. Raise it if the head does not reach all the way.</translation>
    </message>
    <message id="printerSetting.moveHeadCount">
        <source>Times the head is run out and in</source>
        <translation>Times the head is run out and in</translation>
    </message>
    <message id="printerSetting.moveHeadCountHelp">
        <source>How many times the button that runs the head several times runs it out and back.</source>
        <translation>How many times the button that runs the head several times runs it out and back.</translation>
    </message>
    <message id="printerSetting.pressureActive">
        <source>Pressure sensor active</source>
        <translation>Pressure sensor active</translation>
    </message>
    <message id="printerSetting.pressureActiveHelp">
        <source>When on, the printer waits for the pressure sensor before it prints. If the sensor is broken or disconnected, the printer prints nothing until this is turned off.</source>
        <translation>When on, the printer waits for the pressure sensor before it prints. If the sensor is broken or disconnected, the printer prints nothing until this is turned off.</translation>
    </message>
    <message id="printerSetting.unitMs">
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message id="printerSetting.unitTimes">
        <source>times</source>
        <translation>times</translation>
    </message>
    <message id="settingProposal.yes">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="settingProposal.no">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="settingProposal.accept">
        <source>Accept</source>
        <translation>Accept</translation>
    </message>
    <message id="settingProposal.decline">
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message id="settingProposal.accepted">
        <source>Change applied</source>
        <translation>Change applied</translation>
    </message>
    <message id="settingProposal.declined">
        <source>Change declined</source>
        <translation>Change declined</translation>
    </message>
    <message id="settingProposal.invalid">
        <source>The requested value is not one this setting allows, so it cannot be applied.</source>
        <translation>The requested value is not one this setting allows, so it cannot be applied.</translation>
    </message>
    <message id="settingProposal.pending">
        <source>%1 waiting</source>
        <extracomment>%1 = {count}</extracomment>
        <translation>%1 waiting</translation>
    </message>
    <message id="settingProposal.acceptAll">
        <source>Approve all</source>
        <translation>Approve all</translation>
    </message>
    <message id="settingProposal.declineAll">
        <source>Decline all</source>
        <translation>Decline all</translation>
    </message>
    <message id="settingProposal.waitingCount" numerus="yes">
        <source>%n requests waiting</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n request waiting</numerusform>
            <numerusform>%n requests waiting</numerusform>
        </translation>
    </message>
    <message id="gps.title">
        <source>GPS settings</source>
        <translation>GPS settings</translation>
    </message>
    <message id="gps.selectPort">
        <source>Select port</source>
        <translation>Select port</translation>
    </message>
    <message id="gps.baudRate">
        <source>Baud rate</source>
        <translation>Baud rate</translation>
    </message>
    <message id="gps.auto">
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message id="gps.connect">
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message id="gps.connecting">
        <source>Connecting</source>
        <translation>Connecting</translation>
    </message>
    <message id="gps.disconnect">
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message id="gps.showPositions">
        <source>Show positions</source>
        <translation>Show positions</translation>
    </message>
    <message id="gps.positions">
        <source>Positions</source>
        <translation>Positions</translation>
    </message>
    <message id="gps.fixNone">
        <source>No fix</source>
        <translation>No fix</translation>
    </message>
    <message id="gps.fixGps">
        <source>GPS fix</source>
        <translation>GPS fix</translation>
    </message>
    <message id="gps.fixDifferential">
        <source>Differential fix</source>
        <translation>Differential fix</translation>
    </message>
    <message id="gps.fixNotApplicable">
        <source>Not applicable</source>
        <translation>Not applicable</translation>
    </message>
    <message id="gps.fixRtkFixed">
        <source>RTK fixed</source>
        <translation>RTK fixed</translation>
    </message>
    <message id="gps.fixRtkFloat">
        <source>RTK float</source>
        <translation>RTK float</translation>
    </message>
    <message id="gps.fixDeadReckoning">
        <source>Dead reckoning</source>
        <translation>Dead reckoning</translation>
    </message>
    <message id="gps.pausePositions">
        <source>Pause the GPS position</source>
        <translation>Pause the GPS position</translation>
    </message>
    <message id="gps.resumePositions">
        <source>Resume the GPS position</source>
        <translation>Resume the GPS position</translation>
    </message>
    <message id="gps.parserError">
        <source>Error: %1</source>
        <extracomment>%1 = {message}</extracomment>
        <translation>Error: %1</translation>
    </message>
    <message id="gps.parserFixed">
        <source>Position fixed</source>
        <translation>Position fixed</translation>
    </message>
    <message id="gps.parserWaiting">
        <source>Waiting for fix</source>
        <translation>Waiting for fix</translation>
    </message>
    <message id="gps.parserNoData">
        <source>No data</source>
        <translation>No data</translation>
    </message>
    <message id="gps.mirror.dialogTitle">
        <source>Virtual ports and GPS mirror</source>
        <translation>Virtual ports and GPS mirror</translation>
    </message>
    <message id="gps.mirror.intro">
        <source>A port pair is a virtual cable: what is written into one end comes out of the other. The GPS mirror copies the signal to the pairs that have a role. Pairs you do not touch are left as they are.</source>
        <translation>A port pair is a virtual cable: what is written into one end comes out of the other. The GPS mirror copies the signal to the pairs that have a role. Pairs you do not touch are left as they are.</translation>
    </message>
    <message id="gps.mirror.pairsHeading">
        <source>Port pairs (com0com)</source>
        <translation>Port pairs (com0com)</translation>
    </message>
    <message id="gps.mirror.pairsHeadingLinux">
        <source>Port pairs (virtual cables)</source>
        <translation>Port pairs (virtual cables)</translation>
    </message>
    <message id="gps.mirror.addPair">
        <source>Add pair</source>
        <translation>Add pair</translation>
    </message>
    <message id="gps.mirror.noPairs">
        <source>No port pairs yet.</source>
        <translation>No port pairs yet.</translation>
    </message>
    <message id="gps.mirror.pairLabel">
        <source>Pair %1</source>
        <extracomment>%1 = {index}</extracomment>
        <translation>Pair %1</translation>
    </message>
    <message id="gps.mirror.newPair">
        <source>New</source>
        <translation>New</translation>
    </message>
    <message id="gps.mirror.aSideLabel">
        <source>End A</source>
        <translation>End A</translation>
    </message>
    <message id="gps.mirror.bSideLabel">
        <source>End B</source>
        <translation>End B</translation>
    </message>
    <message id="gps.mirror.hiddenEnd">
        <source>%1 (hidden)</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 (hidden)</translation>
    </message>
    <message id="gps.mirror.defaultHiddenEnd">
        <source>Default (hidden)</source>
        <translation>Default (hidden)</translation>
    </message>
    <message id="gps.mirror.portUsedByOtherPair">
        <source>%1 (used by another pair)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (used by another pair)</translation>
    </message>
    <message id="gps.mirror.portInUse">
        <source>%1 (in use)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (in use)</translation>
    </message>
    <message id="gps.mirror.portReserved">
        <source>%1 (taken, not plugged in)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (taken, not plugged in)</translation>
    </message>
    <message id="gps.mirror.roleLabel">
        <source>Role</source>
        <translation>Role</translation>
    </message>
    <message id="gps.mirror.roleNone">
        <source>Not mirrored</source>
        <translation>Not mirrored</translation>
    </message>
    <message id="gps.mirror.roleMap">
        <source>Map program</source>
        <translation>Map program</translation>
    </message>
    <message id="gps.mirror.roleApp">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="gps.mirror.removePair">
        <source>Remove pair</source>
        <translation>Remove pair</translation>
    </message>
    <message id="gps.mirror.willBeRemoved">
        <source>%1 ⟷ %2 will be removed</source>
        <extracomment>%1 = {a}, %2 = {b}</extracomment>
        <translation>%1 ⟷ %2 will be removed</translation>
    </message>
    <message id="gps.mirror.undo">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="gps.mirror.mirrorHeading">
        <source>GPS mirror</source>
        <translation>GPS mirror</translation>
    </message>
    <message id="gps.mirror.noRoles">
        <source>No pair has a role, so nothing is mirrored. Give a pair the role Map program or Quorvane to mirror.</source>
        <translation>No pair has a role, so nothing is mirrored. Give a pair the role Map program or Quorvane to mirror.</translation>
    </message>
    <message id="gps.mirror.sourceLabel">
        <source>GPS port (the one mirrored)</source>
        <translation>GPS port (the one mirrored)</translation>
    </message>
    <message id="gps.mirror.searchAutomatically">
        <source>Search automatically</source>
        <translation>Search automatically</translation>
    </message>
    <message id="gps.mirror.sourceCurrent">
        <source>%1 (current)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (current)</translation>
    </message>
    <message id="gps.mirror.sourceBusyPrinter">
        <source>%1 (used by the printer)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (used by the printer)</translation>
    </message>
    <message id="gps.mirror.changesHeading">
        <source>What will be done</source>
        <translation>What will be done</translation>
    </message>
    <message id="gps.mirror.changeNewPair">
        <source>New pair: %1 ⟷ %2</source>
        <extracomment>%1 = {a}, %2 = {b}</extracomment>
        <translation>New pair: %1 ⟷ %2</translation>
    </message>
    <message id="gps.mirror.changeRemovePair">
        <source>Pair %1 (%2 ⟷ %3) is removed</source>
        <extracomment>%1 = {index}, %2 = {a}, %3 = {b}</extracomment>
        <translation>Pair %1 (%2 ⟷ %3) is removed</translation>
    </message>
    <message id="gps.mirror.changeRename">
        <source>Pair %1: %2 is renamed to %3</source>
        <extracomment>%1 = {index}, %2 = {from}, %3 = {to}</extracomment>
        <translation>Pair %1: %2 is renamed to %3</translation>
    </message>
    <message id="gps.mirror.changeMirrorOff">
        <source>The mirror is turned off</source>
        <translation>The mirror is turned off</translation>
    </message>
    <message id="gps.mirror.changeMirror">
        <source>The mirror reads %1 and copies to %2</source>
        <extracomment>%1 = {source}, %2 = {copies}</extracomment>
        <translation>The mirror reads %1 and copies to %2</translation>
    </message>
    <message id="gps.mirror.anyAnsweringPort">
        <source>whichever port answers</source>
        <translation>whichever port answers</translation>
    </message>
    <message id="gps.mirror.and">
        <source>and</source>
        <translation>and</translation>
    </message>
    <message id="gps.mirror.problemPairMissing">
        <source>Pair %1 does not exist.</source>
        <extracomment>%1 = {index}</extracomment>
        <translation>Pair %1 does not exist.</translation>
    </message>
    <message id="gps.mirror.problemPairChangedAndRemoved">
        <source>Pair %1 is both changed and removed.</source>
        <extracomment>%1 = {index}</extracomment>
        <translation>Pair %1 is both changed and removed.</translation>
    </message>
    <message id="gps.mirror.problemInvalidName">
        <source>"%1" is not a port name that can be used.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>"%1" is not a port name that can be used.</translation>
    </message>
    <message id="gps.mirror.problemNameTwice">
        <source>%1 is used twice.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 is used twice.</translation>
    </message>
    <message id="gps.mirror.problemNoCopies">
        <source>The mirror has no copies.</source>
        <translation>The mirror has no copies.</translation>
    </message>
    <message id="gps.mirror.problemReadSideTwice">
        <source>%1 is chosen for two copies.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 is chosen for two copies.</translation>
    </message>
    <message id="gps.mirror.problemReadSideNoPair">
        <source>%1 is not one end of any port pair.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 is not one end of any port pair.</translation>
    </message>
    <message id="gps.mirror.problemReadsOwnCopy">
        <source>The mirror cannot read from its own copy.</source>
        <translation>The mirror cannot read from its own copy.</translation>
    </message>
    <message id="gps.mirror.problemNoNamedEnd">
        <source>%1: give one end a COM name for the program to open.</source>
        <extracomment>%1 = {pair}</extracomment>
        <translation>%1: give one end a COM name for the program to open.</translation>
    </message>
    <message id="gps.mirror.problemNoNamedEndLinux">
        <source>%1: give one end a port name for the program to open.</source>
        <extracomment>%1 = {pair}</extracomment>
        <translation>%1: give one end a port name for the program to open.</translation>
    </message>
    <message id="gps.mirror.problemNoHiddenEnd">
        <source>%1: leave one end hidden - that is the one the mirror writes into.</source>
        <extracomment>%1 = {pair}</extracomment>
        <translation>%1: leave one end hidden - that is the one the mirror writes into.</translation>
    </message>
    <message id="gps.mirror.driverSignatureRefused">
        <source>com0com's driver is not running: Windows does not accept its signature (problem code 52). No virtual port on this computer works until that is fixed - not the existing ones either. In Device Manager, try another com0com driver package (Update driver → Browse → Let me pick), or check Memory Integrity, Secure Boot and any code integrity policy.</source>
        <translation>com0com's driver is not running: Windows does not accept its signature (problem code 52). No virtual port on this computer works until that is fixed - not the existing ones either. In Device Manager, try another com0com driver package (Update driver → Browse → Let me pick), or check Memory Integrity, Secure Boot and any code integrity policy.</translation>
    </message>
    <message id="gps.mirror.driverNotRunning">
        <source>com0com's driver is not running (problem code %1). No virtual port on this computer works until that is fixed. Device Manager shows more under "com0com - serial port emulators".</source>
        <extracomment>%1 = {code}</extracomment>
        <translation>com0com's driver is not running (problem code %1). No virtual port on this computer works until that is fixed. Device Manager shows more under "com0com - serial port emulators".</translation>
    </message>
    <message id="gps.mirror.warnPortInUse">
        <source>%1 is already in use by something else in the computer. Two devices with the same name collide.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 is already in use by something else in the computer. Two devices with the same name collide.</translation>
    </message>
    <message id="gps.mirror.warnPortReserved">
        <source>%1 is given to a device that is not plugged in. When it is plugged in again, the two collide.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 is given to a device that is not plugged in. When it is plugged in again, the two collide.</translation>
    </message>
    <message id="gps.mirror.preparing">
        <source>Preparing…</source>
        <translation>Preparing…</translation>
    </message>
    <message id="gps.mirror.searching">
        <source>Looking for the GPS signal…</source>
        <translation>Looking for the GPS signal…</translation>
    </message>
    <message id="gps.mirror.searchingOn">
        <source>Looking for the GPS signal… (%1, %2 baud)</source>
        <extracomment>%1 = {port}, %2 = {baud}</extracomment>
        <translation>Looking for the GPS signal… (%1, %2 baud)</translation>
    </message>
    <message id="gps.mirror.noDataOn">
        <source>No GPS data on %1. If the map program is running it holds the port - close it and try again.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>No GPS data on %1. If the map program is running it holds the port - close it and try again.</translation>
    </message>
    <message id="gps.mirror.noDataAny">
        <source>No port answered with GPS data. If the map program is running it holds the port - close it and try again.</source>
        <translation>No port answered with GPS data. If the map program is running it holds the port - close it and try again.</translation>
    </message>
    <message id="gps.mirror.gpsFoundApprove">
        <source>GPS on %1 (%2 baud). Approve the administrator prompt…</source>
        <extracomment>%1 = {port}, %2 = {baud}</extracomment>
        <translation>GPS on %1 (%2 baud). Approve the administrator prompt…</translation>
    </message>
    <message id="gps.mirror.approve">
        <source>Approve the administrator prompt…</source>
        <translation>Approve the administrator prompt…</translation>
    </message>
    <message id="gps.mirror.done">
        <source>Done.</source>
        <translation>Done.</translation>
    </message>
    <message id="gps.mirror.setMapTo">
        <source>Set the map program to %1.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>Set the map program to %1.</translation>
    </message>
    <message id="gps.mirror.appReads">
        <source>This program reads %1.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>This program reads %1.</translation>
    </message>
    <message id="gps.mirror.applyFailed">
        <source>The changes could not be made.</source>
        <translation>The changes could not be made.</translation>
    </message>
    <message id="gps.mirror.setupTimedOut" numerus="yes">
        <source>The set-up program did not end within %n minutes. The dialog no longer waits for it; it may still make its changes, so look again before you retry.</source>
        <extracomment>%n = {minutes}</extracomment>
        <translation>
            <numerusform>The set-up program did not end within %n minute. The dialog no longer waits for it; it may still make its changes, so look again before you retry.</numerusform>
            <numerusform>The set-up program did not end within %n minutes. The dialog no longer waits for it; it may still make its changes, so look again before you retry.</numerusform>
        </translation>
    </message>
    <message id="gps.mirror.somethingWentWrong">
        <source>Something went wrong: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Something went wrong: %1</translation>
    </message>
    <message id="gps.mirror.programMissing">
        <source>Cannot find %1. Reinstall the program.</source>
        <extracomment>%1 = {path}</extracomment>
        <translation>Cannot find %1. Reinstall the program.</translation>
    </message>
    <message id="gps.mirror.adminRequired">
        <source>Administrator rights are required. Nothing was changed.</source>
        <translation>Administrator rights are required. Nothing was changed.</translation>
    </message>
    <message id="gps.mirror.details">
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message id="gps.mirror.apply">
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message id="gps.mirror.notSetUp">
        <source>The GPS mirror is not set up on this computer.</source>
        <translation>The GPS mirror is not set up on this computer.</translation>
    </message>
    <message id="gps.mirror.manage">
        <source>Ports and mirror</source>
        <translation>Ports and mirror</translation>
    </message>
    <message id="gps.mirror.panelSourceHeading">
        <source>Port to mirror</source>
        <translation>Port to mirror</translation>
    </message>
    <message id="gps.mirror.panelSourceHelp">
        <source>The port the machine's GPS comes out on. The map program and this program each read a copy of it.</source>
        <translation>The port the machine's GPS comes out on. The map program and this program each read a copy of it.</translation>
    </message>
    <message id="gps.mirror.savedRestart">
        <source>Saved. The change takes effect after the computer is restarted.</source>
        <translation>Saved. The change takes effect after the computer is restarted.</translation>
    </message>
    <message id="gps.mirror.couldNotSave">
        <source>Could not save %1: %2</source>
        <extracomment>%1 = {path}, %2 = {error}</extracomment>
        <translation>Could not save %1: %2</translation>
    </message>
    <message id="map.layerMachineToStem">
        <source>Machine to Stem</source>
        <translation>Machine to Stem</translation>
    </message>
    <message id="map.layerMachineTrack">
        <source>Machine Track</source>
        <translation>Machine Track</translation>
    </message>
    <message id="map.layerStems">
        <source>Stems</source>
        <translation>Stems</translation>
    </message>
    <message id="map.layerMachineMarkings">
        <source>Machine Markings</source>
        <translation>Machine Markings</translation>
    </message>
    <message id="map.layerUniqueLogs">
        <source>Unique Logs</source>
        <translation>Unique Logs</translation>
    </message>
    <message id="map.layerLogsDistribution">
        <source>Logs Distribution</source>
        <translation>Logs Distribution</translation>
    </message>
    <message id="map.layerEstimatedPiles">
        <source>Estimated piles</source>
        <translation>Estimated piles</translation>
    </message>
    <message id="map.layerForwarderTrack">
        <source>Forwarder track</source>
        <translation>Forwarder track</translation>
    </message>
    <message id="map.pileTooltip" numerus="yes">
        <source>%n logs, ≈ %1 m³</source>
        <extracomment>%n = {count}, %1 = {volume}</extracomment>
        <translation>
            <numerusform>%n log, ≈ %1 m³</numerusform>
            <numerusform>%n logs, ≈ %1 m³</numerusform>
        </translation>
    </message>
    <message id="map.pileProductLine">
        <source>%1: %2, ≈ %3 m³</source>
        <extracomment>%1 = {name}, %2 = {count}, %3 = {volume}</extracomment>
        <translation>%1: %2, ≈ %3 m³</translation>
    </message>
    <message id="map.pileEstimated">
        <source>Estimated position on the harvester's track, worked out from where the trees were felled</source>
        <translation>Estimated position on the harvester's track, worked out from where the trees were felled</translation>
    </message>
    <message id="map.pileUnclassified">
        <source>Unclassified</source>
        <translation>Unclassified</translation>
    </message>
    <message id="map.location">
        <source>Location: </source>
        <translation>Location: </translation>
    </message>
    <message id="map.centerMapHere">
        <source>Center Map Here</source>
        <translation>Center Map Here</translation>
    </message>
    <message id="map.setCurrentLocation">
        <source>Set as current location</source>
        <translation>Set as current location</translation>
    </message>
    <message id="map.zoomIn">
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message id="map.zoomOut">
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message id="map.followMachine">
        <source>Follow the machine</source>
        <translation>Follow the machine</translation>
    </message>
    <message id="map.stopFollowingMachine">
        <source>Stop following the machine</source>
        <translation>Stop following the machine</translation>
    </message>
    <message id="map.noMachinePosition">
        <source>No position from the GPS yet</source>
        <translation>No position from the GPS yet</translation>
    </message>
    <message id="map.trackPosition">
        <source>Track Position</source>
        <translation>Track Position</translation>
    </message>
    <message id="map.tiles.layers">
        <source>Layers</source>
        <translation>Layers</translation>
    </message>
    <message id="map.tiles.aerialSweden">
        <source>Aerial photo (Sweden)</source>
        <translation>Aerial photo (Sweden)</translation>
    </message>
    <message id="map.tiles.aerialGermany">
        <source>Aerial photo (Germany)</source>
        <translation>Aerial photo (Germany)</translation>
    </message>
    <message id="map.tiles.default">
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message id="map.tiles.blackout">
        <source>Blackout</source>
        <translation>Blackout</translation>
    </message>
    <message id="map.tiles.overlay.natureValues">
        <source>Key habitats &amp; nature values</source>
        <translation>Key habitats &amp; nature values</translation>
    </message>
    <message id="map.tiles.overlay.swampForest">
        <source>Swamp forest</source>
        <translation>Swamp forest</translation>
    </message>
    <message id="map.tiles.overlay.fellingNotices">
        <source>Felling notifications</source>
        <translation>Felling notifications</translation>
    </message>
    <message id="map.tiles.overlay.fellingsDone">
        <source>Completed fellings</source>
        <translation>Completed fellings</translation>
    </message>
    <message id="map.tiles.overlay.hillshade">
        <source>Hillshade</source>
        <translation>Hillshade</translation>
    </message>
    <message id="map.tiles.overlay.slope">
        <source>Slope (yellow &gt;10°, orange &gt;20°, red &gt;30°)</source>
        <translation>Slope (yellow &gt;10°, orange &gt;20°, red &gt;30°)</translation>
    </message>
    <message id="map.tiles.noCoverage">
        <source>No aerial photo covers this place</source>
        <translation>No aerial photo covers this place</translation>
    </message>
    <message id="uniqueLog.cardsOff">
        <source>Log cards: off</source>
        <translation>Log cards: off</translation>
    </message>
    <message id="uniqueLog.cardsTwoAtPiles">
        <source>Log cards: two by the piles</source>
        <translation>Log cards: two by the piles</translation>
    </message>
    <message id="uniqueLog.cardsFourAtPiles">
        <source>Log cards: four by the piles</source>
        <translation>Log cards: four by the piles</translation>
    </message>
    <message id="uniqueLog.cardsFourAtBottom">
        <source>Log cards: four along the bottom</source>
        <translation>Log cards: four along the bottom</translation>
    </message>
    <message id="uniqueLog.pile">
        <source>Pile</source>
        <translation>Pile</translation>
    </message>
    <message id="uniqueLog.pileHint">
        <source>Distance to the pile the log most likely lies in. Where the pile is, is an estimate.</source>
        <translation>Distance to the pile the log most likely lies in. Where the pile is, is an estimate.</translation>
    </message>
    <message id="uniqueLog.markerLength">
        <source>Length: %1</source>
        <extracomment>%1 = {length}</extracomment>
        <translation>Length: %1</translation>
    </message>
    <message id="uniqueLog.markerButt">
        <source>Butt: %1</source>
        <extracomment>%1 = {butt}</extracomment>
        <translation>Butt: %1</translation>
    </message>
    <message id="uniqueLog.markerMid">
        <source>Mid: %1</source>
        <extracomment>%1 = {mid}</extracomment>
        <translation>Mid: %1</translation>
    </message>
    <message id="uniqueLog.markerTop">
        <source>Top: %1</source>
        <extracomment>%1 = {top}</extracomment>
        <translation>Top: %1</translation>
    </message>
    <message id="uniqueLog.typicalHint">
        <source>Dashed outline: a typical log of the same species nearby.</source>
        <translation>Dashed outline: a typical log of the same species nearby.</translation>
    </message>
    <message id="uniqueLog.long">
        <source>Long</source>
        <translation>Long</translation>
    </message>
    <message id="uniqueLog.mediumLong">
        <source>Medium long</source>
        <translation>Medium long</translation>
    </message>
    <message id="uniqueLog.short">
        <source>Short</source>
        <translation>Short</translation>
    </message>
    <message id="uniqueLog.thick">
        <source>thick</source>
        <translation>thick</translation>
    </message>
    <message id="uniqueLog.mediumThick">
        <source>medium thick</source>
        <translation>medium thick</translation>
    </message>
    <message id="uniqueLog.thin">
        <source>thin</source>
        <translation>thin</translation>
    </message>
    <message id="uniqueLog.sizeBoth">
        <source>%1 and %2</source>
        <extracomment>%1 = {length}, %2 = {thickness}</extracomment>
        <translation>%1 and %2</translation>
    </message>
    <message id="uniqueLog.recognisedBy">
        <source>Recognised by</source>
        <translation>Recognised by</translation>
    </message>
    <message id="uniqueLog.recognisedByHint">
        <source>What sets the log apart from the others. Green is easy to find, yellow doubtful, grey looks like another log.</source>
        <translation>What sets the log apart from the others. Green is easy to find, yellow doubtful, grey looks like another log.</translation>
    </message>
    <message id="uniqueLog.margins">
        <source>By eye %1 · margin %2</source>
        <extracomment>%1 = {eye}, %2 = {margin}</extracomment>
        <translation>By eye %1 · margin %2</translation>
    </message>
    <message id="uniqueLog.title">
        <source>Unique logs</source>
        <translation>Unique logs</translation>
    </message>
    <message id="uniqueLog.distribution">
        <source>Distribution</source>
        <translation>Distribution</translation>
    </message>
    <message id="uniqueLog.settings">
        <source>Distribution settings</source>
        <translation>Distribution settings</translation>
    </message>
    <message id="uniqueLog.radius">
        <source>Radius (m)</source>
        <translation>Radius (m)</translation>
    </message>
    <message id="uniqueLog.timeRange">
        <source>Time range (min)</source>
        <translation>Time range (min)</translation>
    </message>
    <message id="uniqueLog.diameterTolerance">
        <source>Diameter tolerance (mm)</source>
        <translation>Diameter tolerance (mm)</translation>
    </message>
    <message id="uniqueLog.lengthTolerance">
        <source>Length tolerance (cm)</source>
        <translation>Length tolerance (cm)</translation>
    </message>
    <message id="uniqueLog.uniqueThreshold">
        <source>Unique threshold</source>
        <translation>Unique threshold</translation>
    </message>
    <message id="uniqueLog.standout.alone">
        <source>The only log</source>
        <translation>The only log</translation>
    </message>
    <message id="uniqueLog.standout.onlySpecies">
        <source>The only %1</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>The only %1</translation>
    </message>
    <message id="uniqueLog.standout.onlySpeciesUnnamed">
        <source>The only one of its species</source>
        <translation>The only one of its species</translation>
    </message>
    <message id="uniqueLog.standout.longest">
        <source>Longest · %1 m</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Longest · %1 m</translation>
    </message>
    <message id="uniqueLog.standout.shortest">
        <source>Shortest · %1 m</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Shortest · %1 m</translation>
    </message>
    <message id="uniqueLog.standout.length">
        <source>Its length · %1 m</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Its length · %1 m</translation>
    </message>
    <message id="uniqueLog.standout.thickestButt">
        <source>Thickest butt · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Thickest butt · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.thinnestButt">
        <source>Thinnest butt · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Thinnest butt · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.butt">
        <source>Its butt · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Its butt · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.thickestTop">
        <source>Thickest top · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Thickest top · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.thinnestTop">
        <source>Thinnest top · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Thinnest top · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.top">
        <source>Its top · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Its top · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.combination">
        <source>Length and thickness</source>
        <translation>Length and thickness</translation>
    </message>
    <message id="uniqueLog.standout.none">
        <source>Like another log</source>
        <translation>Like another log</translation>
    </message>
    <message id="forwarding.activeHint">
        <source>Tap the assortment you are marking in right now</source>
        <translation>Tap the assortment you are marking in right now</translation>
    </message>
    <message id="forwarding.questionTitle">
        <source>Was that one %1?</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Was that one %1?</translation>
    </message>
    <message id="forwarding.questionHint">
        <source>Press mark again for yes - no second marking is made</source>
        <translation>Press mark again for yes - no second marking is made</translation>
    </message>
    <message id="forwarding.questionYes">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="forwarding.questionNo">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="forwarding.dropWhichTitle">
        <source>Which assortment are you putting down?</source>
        <translation>Which assortment are you putting down?</translation>
    </message>
    <message id="forwarding.dropWhichHint">
        <source>The rest stays on the load until you put it down.</source>
        <translation>The rest stays on the load until you put it down.</translation>
    </message>
    <message id="forwarding.next">
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message id="forwarding.assortmentLine">
        <source>%1: %2, ≈ %3 m³</source>
        <extracomment>%1 = {name}, %2 = {count}, %3 = {volume}</extracomment>
        <translation>%1: %2, ≈ %3 m³</translation>
    </message>
    <message id="forwarding.assortmentDown">
        <source>%1: put down</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1: put down</translation>
    </message>
    <message id="forwarding.newLoad">
        <source>New load</source>
        <translation>New load</translation>
    </message>
    <message id="forwarding.newLoadTitle">
        <source>New load</source>
        <translation>New load</translation>
    </message>
    <message id="forwarding.newLoadHint">
        <source>Pick the assortments you are hauling</source>
        <translation>Pick the assortments you are hauling</translation>
    </message>
    <message id="forwarding.start">
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message id="forwarding.load">
        <source>Load</source>
        <translation>Load</translation>
    </message>
    <message id="forwarding.loadSummary" numerus="yes">
        <source>%n logs · ≈ %1 m³</source>
        <extracomment>%n = {logs}, %1 = {volume}</extracomment>
        <translation>
            <numerusform>%n log · ≈ %1 m³</numerusform>
            <numerusform>%n logs · ≈ %1 m³</numerusform>
        </translation>
    </message>
    <message id="forwarding.unload">
        <source>Unloaded</source>
        <translation>Unloaded</translation>
    </message>
    <message id="forwarding.unloadTitle">
        <source>Unloaded - which landing?</source>
        <translation>Unloaded - which landing?</translation>
    </message>
    <message id="forwarding.unloadHint">
        <source>Landings can be close together - pick the one you unloaded at, or make a new one here.</source>
        <translation>Landings can be close together - pick the one you unloaded at, or make a new one here.</translation>
    </message>
    <message id="forwarding.landingDistance">
        <source>%1 · %2 m</source>
        <extracomment>%1 = {name}, %2 = {distance}</extracomment>
        <translation>%1 · %2 m</translation>
    </message>
    <message id="forwarding.landingName">
        <source>Landing %1</source>
        <extracomment>%1 = {n}</extracomment>
        <translation>Landing %1</translation>
    </message>
    <message id="forwarding.landingNamed">
        <source>Landing %1 · %2</source>
        <extracomment>%1 = {n}, %2 = {name}</extracomment>
        <translation>Landing %1 · %2</translation>
    </message>
    <message id="forwarding.landingVolume">
        <source>≈ %1 m³</source>
        <extracomment>%1 = {volume}</extracomment>
        <translation>≈ %1 m³</translation>
    </message>
    <message id="forwarding.landingContents">
        <source>What lies here</source>
        <translation>What lies here</translation>
    </message>
    <message id="forwarding.landingRow" numerus="yes">
        <source>%n logs · ≈ %1 m³ · %2 marked</source>
        <extracomment>%n = {logs}, %1 = {volume}, %2 = {markings}</extracomment>
        <translation>
            <numerusform>%n log · ≈ %1 m³ · %2 marked</numerusform>
            <numerusform>%n logs · ≈ %1 m³ · %2 marked</numerusform>
        </translation>
    </message>
    <message id="forwarding.landingTotal" numerus="yes">
        <source>In all: %n logs · ≈ %1 m³ · %2 marked</source>
        <extracomment>%n = {logs}, %1 = {volume}, %2 = {markings}</extracomment>
        <translation>
            <numerusform>In all: %n log · ≈ %1 m³ · %2 marked</numerusform>
            <numerusform>In all: %n logs · ≈ %1 m³ · %2 marked</numerusform>
        </translation>
    </message>
    <message id="forwarding.landingUnassigned">
        <source>Markings not assigned yet: %1</source>
        <extracomment>%1 = {markings}</extracomment>
        <translation>Markings not assigned yet: %1</translation>
    </message>
    <message id="forwarding.landingEmpty">
        <source>Nothing unloaded here yet</source>
        <translation>Nothing unloaded here yet</translation>
    </message>
    <message id="forwarding.landingFailed">
        <source>Could not fetch what lies here - the server is out of reach</source>
        <translation>Could not fetch what lies here - the server is out of reach</translation>
    </message>
    <message id="forwarding.landingUnclassified">
        <source>Unclassified</source>
        <translation>Unclassified</translation>
    </message>
    <message id="forwarding.newLanding">
        <source>New landing here</source>
        <translation>New landing here</translation>
    </message>
    <message id="forwarding.drawLanding">
        <source>Draw area</source>
        <translation>Draw area</translation>
    </message>
    <message id="forwarding.redrawLanding">
        <source>Change area</source>
        <translation>Change area</translation>
    </message>
    <message id="forwarding.drawNewLanding">
        <source>Draw a new landing</source>
        <translation>Draw a new landing</translation>
    </message>
    <message id="forwarding.drawHint">
        <source>Tap the map for each corner of the landing</source>
        <translation>Tap the map for each corner of the landing</translation>
    </message>
    <message id="forwarding.drawHintMove">
        <source>Tap for more corners, or drag a corner to move it</source>
        <translation>Tap for more corners, or drag a corner to move it</translation>
    </message>
    <message id="forwarding.drawUndo">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="forwarding.drawClear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="forwarding.drawSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="forwarding.deleteLanding">
        <source>Remove landing</source>
        <translation>Remove landing</translation>
    </message>
    <message id="forwarding.deleteLandingConfirm">
        <source>Remove %1?</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Remove %1?</translation>
    </message>
    <message id="forwarding.deleteLandingHasTimber">
        <source>There is timber here - the landing cannot be removed</source>
        <translation>There is timber here - the landing cannot be removed</translation>
    </message>
    <message id="forwarding.noPosition">
        <source>No GPS position - a new landing cannot be made</source>
        <translation>No GPS position - a new landing cannot be made</translation>
    </message>
    <message id="forwarding.noLandingsNearby">
        <source>No landings nearby</source>
        <translation>No landings nearby</translation>
    </message>
    <message id="forwarding.noAssortments">
        <source>No logs synced for this object yet</source>
        <translation>No logs synced for this object yet</translation>
    </message>
    <message id="forwarding.simulateMarking">
        <source>Simulate marking</source>
        <translation>Simulate marking</translation>
    </message>
    <message id="forwarding.simulateMarkingHint">
        <source>Local only: saves a marking here as if the printer had printed it</source>
        <translation>Local only: saves a marking here as if the printer had printed it</translation>
    </message>
    <message id="forwarding.reviewHint">
        <source>This was counted as loaded. Tap a pile to take it out of the load, or to add one you picked up.</source>
        <translation>This was counted as loaded. Tap a pile to take it out of the load, or to add one you picked up.</translation>
    </message>
    <message id="forwarding.reviewSummary" numerus="yes">
        <source>Piles: %1 · %n logs · ≈ %2 m³</source>
        <extracomment>%n = {logs}, %1 = {piles}, %2 = {volume}</extracomment>
        <translation>
            <numerusform>Piles: %1 · %n log · ≈ %2 m³</numerusform>
            <numerusform>Piles: %1 · %n logs · ≈ %2 m³</numerusform>
        </translation>
    </message>
    <message id="forwarding.reviewDone">
        <source>That is right</source>
        <translation>That is right</translation>
    </message>
    <message id="forwarding.startFailed">
        <source>Could not start the load: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Could not start the load: %1</translation>
    </message>
    <message id="forwarding.unloadFailed">
        <source>Could not record the unload: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Could not record the unload: %1</translation>
    </message>
    <message id="forwarding.reviewFailed">
        <source>Could not save the checked load: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Could not save the checked load: %1</translation>
    </message>
    <message id="forwarding.landingSaveFailed">
        <source>Could not save the landing: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Could not save the landing: %1</translation>
    </message>
    <message id="forwarding.deleteLandingFailed">
        <source>Could not remove the landing: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Could not remove the landing: %1</translation>
    </message>
    <message id="assortment.filter">
        <source>Show assortments</source>
        <translation>Show assortments</translation>
    </message>
    <message id="assortment.filterAll">
        <source>All assortments</source>
        <translation>All assortments</translation>
    </message>
    <message id="assortment.filterHint">
        <source>Pick the assortments you are hauling</source>
        <translation>Pick the assortments you are hauling</translation>
    </message>
    <message id="assortment.group">
        <source>Group assortments…</source>
        <translation>Group assortments…</translation>
    </message>
    <message id="assortment.groupingTitle">
        <source>Group assortments</source>
        <translation>Group assortments</translation>
    </message>
    <message id="assortment.groupingHint">
        <source>Assortments that end up in the same pile on the landing. The grouping is shared with the office.</source>
        <translation>Assortments that end up in the same pile on the landing. The grouping is shared with the office.</translation>
    </message>
    <message id="assortment.newGroup">
        <source>New group</source>
        <translation>New group</translation>
    </message>
    <message id="assortment.defaultGroupName">
        <source>Group %1</source>
        <extracomment>%1 = {n}</extracomment>
        <translation>Group %1</translation>
    </message>
    <message id="assortment.groupName">
        <source>Group name</source>
        <translation>Group name</translation>
    </message>
    <message id="assortment.deleteGroup">
        <source>Delete the group</source>
        <translation>Delete the group</translation>
    </message>
    <message id="assortment.ungrouped">
        <source>Not grouped</source>
        <translation>Not grouped</translation>
    </message>
    <message id="assortment.addTo">
        <source>Add to group</source>
        <translation>Add to group</translation>
    </message>
    <message id="assortment.emptyGroup">
        <source>No assortments yet - add them from the list below</source>
        <translation>No assortments yet - add them from the list below</translation>
    </message>
    <message id="assortment.logs" numerus="yes">
        <source>%n logs</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n log</numerusform>
            <numerusform>%n logs</numerusform>
        </translation>
    </message>
    <message id="assortment.unclassified">
        <source>Unclassified</source>
        <translation>Unclassified</translation>
    </message>
    <message id="assortment.save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="assortment.noProducts">
        <source>No logs synced for this object yet</source>
        <translation>No logs synced for this object yet</translation>
    </message>
    <message id="assortment.saveFailed">
        <source>The assortment groups could not be saved: %1</source>
        <extracomment>%1 = {reason}, why the save failed</extracomment>
        <translation>The assortment groups could not be saved: %1</translation>
    </message>
    <message id="appVersion.title">
        <source>This version is out of date</source>
        <translation>This version is out of date</translation>
    </message>
    <message id="appVersion.body">
        <source>The platform no longer supports builds this old. Install the latest version - until then some things may not work the way they should.</source>
        <translation>The platform no longer supports builds this old. Install the latest version - until then some things may not work the way they should.</translation>
    </message>
    <message id="appVersion.details">
        <source>Build %build, oldest supported %minimum</source>
        <translation>Build %build, oldest supported %minimum</translation>
    </message>
    <message id="appVersion.dismiss">
        <source>Hide</source>
        <translation>Hide</translation>
    </message>
    <message id="appVersion.updateTitle">
        <source>A newer version is ready to install</source>
        <translation>A newer version is ready to install</translation>
    </message>
    <message id="appVersion.updateBody">
        <source>It has already been downloaded. Installing closes this application and starts it again when it is done.</source>
        <translation>It has already been downloaded. Installing closes this application and starts it again when it is done.</translation>
    </message>
    <message id="appVersion.install">
        <source>Install now</source>
        <translation>Install now</translation>
    </message>
    <message id="moduleUpdate.offered">
        <source>New firmware for the printer module: %1. The module has %2.</source>
        <extracomment>%1 = {to}, %2 = {from}</extracomment>
        <translation>New firmware for the printer module: %1. The module has %2.</translation>
    </message>
    <message id="moduleUpdate.offeredBootloader">
        <source>The printer module has no firmware that starts, and does not print. It needs firmware %1.</source>
        <extracomment>%1 = {to}</extracomment>
        <translation>The printer module has no firmware that starts, and does not print. It needs firmware %1.</translation>
    </message>
    <message id="moduleUpdate.hint">
        <source>Updating takes a few minutes, and the printer cannot be used meanwhile.</source>
        <translation>Updating takes a few minutes, and the printer cannot be used meanwhile.</translation>
    </message>
    <message id="moduleUpdate.update">
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message id="moduleUpdate.notNow">
        <source>Not now</source>
        <translation>Not now</translation>
    </message>
    <message id="moduleUpdate.confirmTitle">
        <source>Update the printer module?</source>
        <translation>Update the printer module?</translation>
    </message>
    <message id="moduleUpdate.confirmBody">
        <source>The printer does not print while firmware %1 is loaded, which takes a few minutes. Do not cut the power to the printer module meanwhile. If something goes wrong, the module waits and can be updated again.</source>
        <extracomment>%1 = {to}</extracomment>
        <translation>The printer does not print while firmware %1 is loaded, which takes a few minutes. Do not cut the power to the printer module meanwhile. If something goes wrong, the module waits and can be updated again.</translation>
    </message>
    <message id="moduleUpdate.confirm">
        <source>Update now</source>
        <translation>Update now</translation>
    </message>
    <message id="moduleUpdate.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="moduleUpdate.loading">
        <source>Updating the printer module … %1%</source>
        <extracomment>%1 = {percent}</extracomment>
        <translation>Updating the printer module … %1%</translation>
    </message>
    <message id="moduleUpdate.loadingHint">
        <source>Do not cut the power to the printer module.</source>
        <translation>Do not cut the power to the printer module.</translation>
    </message>
    <message id="moduleUpdate.done">
        <source>The printer module has been updated to firmware %1.</source>
        <extracomment>%1 = {to}</extracomment>
        <translation>The printer module has been updated to firmware %1.</translation>
    </message>
    <message id="moduleUpdate.failed">
        <source>The update stopped. The printer module is waiting and can be updated again.</source>
        <translation>The update stopped. The printer module is waiting and can be updated again.</translation>
    </message>
    <message id="moduleUpdate.retry">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="moduleUpdate.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="startup.failedTitle">
        <source>The application could not start</source>
        <translation>The application could not start</translation>
    </message>
    <message id="startup.failedStep">
        <source>Start-up stopped at "%1": %2</source>
        <extracomment>%1 = {step}, %2 = {error}</extracomment>
        <translation>Start-up stopped at "%1": %2</translation>
    </message>
    <message id="startup.placeholder">
        <source>The connection page opens here as soon as the program is fully started.</source>
        <translation>The connection page opens here as soon as the program is fully started.</translation>
    </message>
    <message id="connection.portBusy">
        <source>Port busy: %1 is in use by another program</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>Port busy: %1 is in use by another program</translation>
    </message>
    <message id="notice.databaseDamaged">
        <source>The local database cannot be read. It is left as it is; printing works, but harvest data and sync wait until it is repaired.</source>
        <translation>The local database cannot be read. It is left as it is; printing works, but harvest data and sync wait until it is repaired.</translation>
    </message>
    <message id="notice.homeNotWritable">
        <source>Settings cannot be saved: the home folder cannot be written. Changes last until the program closes.</source>
        <translation>Settings cannot be saved: the home folder cannot be written. Changes last until the program closes.</translation>
    </message>
    <message id="notice.printKeysTaken">
        <source>The print keys (Ctrl+Tab) are held by another program and do not print here.</source>
        <translation>The print keys (Ctrl+Tab) are held by another program and do not print here.</translation>
    </message>
    <message id="notice.databaseSetAside">
        <source>The local database held parts this program does not make (such as triggers or views) and was set aside. A new database was started and the records not sent yet were moved to it. Pair the machine again to sync.</source>
        <translation>The local database held parts this program does not make (such as triggers or views) and was set aside. A new database was started and the records not sent yet were moved to it. Pair the machine again to sync.</translation>
    </message>
    <message id="notice.databaseNotSetAside">
        <source>The local database holds parts this program does not make (such as triggers or views) and could not be set aside, so it was not opened. It is left as it is with the records not sent yet; printing works, but harvest data and sync wait. The next start tries again.</source>
        <translation>The local database holds parts this program does not make (such as triggers or views) and could not be set aside, so it was not opened. It is left as it is with the records not sent yet; printing works, but harvest data and sync wait. The next start tries again.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideRows">
        <source>The local database could not be opened: records in it that have not been sent yet take each other's place, so they cannot be moved into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</source>
        <translation>The local database could not be opened: records in it that have not been sent yet take each other's place, so they cannot be moved into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideMissing">
        <source>The local database could not be opened: moving its records not sent yet into a new database would lose one of them, so they were not moved. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</source>
        <translation>The local database could not be opened: moving its records not sent yet into a new database would lose one of them, so they were not moved. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideModule">
        <source>The local database could not be opened: one of its tables needs an extension this program does not have, so its records cannot be moved into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</source>
        <translation>The local database could not be opened: one of its tables needs an extension this program does not have, so its records cannot be moved into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideOther">
        <source>The local database could not be opened: it holds records this program cannot move into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</source>
        <translation>The local database could not be opened: it holds records this program cannot move into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideDamaged">
        <source>The local database could not be opened: it is damaged. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: what can be read of its records not sent yet goes over, and the database in use is kept beside it for repair.</source>
        <translation>The local database could not be opened: it is damaged. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: what can be read of its records not sent yet goes over, and the database in use is kept beside it for repair.</translation>
    </message>
    <message id="database.replaceTitle">
        <source>Replace database</source>
        <translation>Replace database</translation>
    </message>
    <message id="database.confirmReplace">
        <source>Replace the database in use with %1? The database in use is kept in the database folder under a dated name. The new one takes effect when the program starts again; until then the program works without a database.</source>
        <extracomment>%1 = {source}</extracomment>
        <translation>Replace the database in use with %1? The database in use is kept in the database folder under a dated name. The new one takes effect when the program starts again; until then the program works without a database.</translation>
    </message>
    <message id="database.replace">
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message id="database.ownerOtherMachine">
        <source>This database comes from another machine or user: its pairing cannot be used here. After the restart this machine is not paired and must be paired again.</source>
        <translation>This database comes from another machine or user: its pairing cannot be used here. After the restart this machine is not paired and must be paired again.</translation>
    </message>
    <message id="database.ownerNobody">
        <source>This database holds no pairing. After the restart this machine is not paired and must be paired again.</source>
        <translation>This database holds no pairing. After the restart this machine is not paired and must be paired again.</translation>
    </message>
    <message id="database.ownerOtherAccount">
        <source>This database was paired as another machine account (%1). After the restart this machine works as that account.</source>
        <extracomment>%1 = {account}</extracomment>
        <translation>This database was paired as another machine account (%1). After the restart this machine works as that account.</translation>
    </message>
    <message id="database.unsentGoOver" numerus="yes">
        <source>%n records not sent yet go over into the new database and are sent from there after the restart.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record not sent yet goes over into the new database and is sent from there after the restart.</numerusform>
            <numerusform>%n records not sent yet go over into the new database and are sent from there after the restart.</numerusform>
        </translation>
    </message>
    <message id="database.unsentWaitForPairing" numerus="yes">
        <source>%n records not sent yet go over into the new database and wait there until the machine is paired again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record not sent yet goes over into the new database and waits there until the machine is paired again.</numerusform>
            <numerusform>%n records not sent yet go over into the new database and wait there until the machine is paired again.</numerusform>
        </translation>
    </message>
    <message id="database.downloading">
        <source>Downloading %1: %2 received</source>
        <extracomment>%1 = {name}, %2 = {received}</extracomment>
        <translation>Downloading %1: %2 received</translation>
    </message>
    <message id="database.downloadingOf">
        <source>Downloading %1: %2 of %3</source>
        <extracomment>%1 = {name}, %2 = {received}, %3 = {total}</extracomment>
        <translation>Downloading %1: %2 of %3</translation>
    </message>
    <message id="database.downloadCancelled">
        <source>Download cancelled. Nothing was changed.</source>
        <translation>Download cancelled. Nothing was changed.</translation>
    </message>
    <message id="restart.title">
        <source>Restart needed</source>
        <translation>Restart needed</translation>
    </message>
    <message id="restart.databaseReplaced">
        <source>The database has been closed so that it can be replaced. Until the program starts again, tag printing, loads, proposals and settings do not work.</source>
        <translation>The database has been closed so that it can be replaced. Until the program starts again, tag printing, loads, proposals and settings do not work.</translation>
    </message>
    <message id="restart.carried" numerus="yes">
        <source>%n records not sent yet went over into the new database and are sent from there after the restart.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record not sent yet went over into the new database and is sent from there after the restart.</numerusform>
            <numerusform>%n records not sent yet went over into the new database and are sent from there after the restart.</numerusform>
        </translation>
    </message>
    <message id="restart.now">
        <source>Restart now</source>
        <translation>Restart now</translation>
    </message>
    <message id="errors.databaseClosed">
        <source>The database is closed until the program starts again. Restart it to print tags.</source>
        <translation>The database is closed until the program starts again. Restart it to print tags.</translation>
    </message>
    <message id="errors.databaseNotOpened">
        <source>The local database could not be opened. The database dialog shows why and what can be done.</source>
        <translation>The local database could not be opened. The database dialog shows why and what can be done.</translation>
    </message>
    <message id="notice.outboxRowHeld.criteria">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the log match criteria “%1” now. They are kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the log match criteria “%1” now. They are kept on this machine and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.marking">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the marking “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the marking “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.measurement">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the control measurement of “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the control measurement of “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.event">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the machine event “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the machine event “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.landing">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the landing “%1” now. It is kept on this machine with the loads and drops at it and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the landing “%1” now. It is kept on this machine with the loads and drops at it and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.load">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the load %1 now. It is kept on this machine with its drops and logs and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the load %1 now. It is kept on this machine with its drops and logs and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.drop">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the drop %1 now. It is kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the drop %1 now. It is kept on this machine and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.release">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the logs released from load %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the logs released from load %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.claim">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the logs claimed for load %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the logs claimed for load %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.outboxRowHeld.assortmentGroups">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the assortment groups of harvest object %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>The server cannot take the assortment groups of harvest object %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</translation>
    </message>
    <message id="notice.pairingUnusable">
        <source>This machine is not paired: its database holds the pairing of another machine or user, which cannot be used here. Pair the machine again under Settings, Pairing; records not sent yet wait until then.</source>
        <translation>This machine is not paired: its database holds the pairing of another machine or user, which cannot be used here. Pair the machine again under Settings, Pairing; records not sent yet wait until then.</translation>
    </message>
    <message id="restart.carriedWaitForPairing" numerus="yes">
        <source>%n records not sent yet went over into the new database and wait there until the machine is paired again; they are sent from there once it is.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record not sent yet went over into the new database and waits there until the machine is paired again; it is sent from there once it is.</numerusform>
            <numerusform>%n records not sent yet went over into the new database and wait there until the machine is paired again; they are sent from there once it is.</numerusform>
        </translation>
    </message>
    <message id="database.ownUnsent" numerus="yes">
        <source>The file itself holds %n records not sent yet; this machine sends them after the restart.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>The file itself holds %n record not sent yet; this machine sends it after the restart.</numerusform>
            <numerusform>The file itself holds %n records not sent yet; this machine sends them after the restart.</numerusform>
        </translation>
    </message>
    <message id="database.ownUnsentWaitForPairing" numerus="yes">
        <source>The file itself holds %n records not sent yet; this machine sends them once it is paired again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>The file itself holds %n record not sent yet; this machine sends it once it is paired again.</numerusform>
            <numerusform>The file itself holds %n records not sent yet; this machine sends them once it is paired again.</numerusform>
        </translation>
    </message>
    <message id="database.ownUnsentMadeElsewhere" numerus="yes">
        <source>The file itself holds %n records not sent yet, made on the machine the file comes from. Once this machine is paired again it sends them as its own; those sent from there since are sent twice.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>The file itself holds %n record not sent yet, made on the machine the file comes from. Once this machine is paired again it sends it as its own; if it was sent from there since, it is sent twice.</numerusform>
            <numerusform>The file itself holds %n records not sent yet, made on the machine the file comes from. Once this machine is paired again it sends them as its own; those sent from there since are sent twice.</numerusform>
        </translation>
    </message>
    <message id="database.fileWithoutRecord">
        <source>The file does not say which database it is a copy of (it comes from an earlier version of the program, or from another program): it is not taken for an older copy of the database in use, and its records not sent yet are sent as they are.</source>
        <translation>The file does not say which database it is a copy of (it comes from an earlier version of the program, or from another program): it is not taken for an older copy of the database in use, and its records not sent yet are sent as they are.</translation>
    </message>
    <message id="database.sentSince" numerus="yes">
        <source>%n records of the file were sent from this machine since; the sent version stays.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record of the file was sent from this machine since; the sent version stays.</numerusform>
            <numerusform>%n records of the file were sent from this machine since; the sent version stays.</numerusform>
        </translation>
    </message>
    <message id="restart.sentSince" numerus="yes">
        <source>%n records of the new database had been sent from this machine since; the sent version stays.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record of the new database had been sent from this machine since; the sent version stays.</numerusform>
            <numerusform>%n records of the new database had been sent from this machine since; the sent version stays.</numerusform>
        </translation>
    </message>
    <message id="database.namesAndMore" numerus="yes">
        <source>%1 and %n more</source>
        <extracomment>%n = {count}, %1 = {names}</extracomment>
        <translation>
            <numerusform>%1 and %n more</numerusform>
            <numerusform>%1 and %n more</numerusform>
        </translation>
    </message>
    <message id="database.notGoingOver" numerus="yes">
        <source>The file and the database in use both changed %n records not sent yet. The version of the database in use, this machine's latest work, stays; the file's change does not go over: %1.</source>
        <extracomment>%n = {count}, %1 = {names}</extracomment>
        <translation>
            <numerusform>The file and the database in use both changed %n record not sent yet. The version of the database in use, this machine's latest work, stays; the file's change does not go over: %1.</numerusform>
            <numerusform>The file and the database in use both changed %n records not sent yet. The version of the database in use, this machine's latest work, stays; the file's change does not go over: %1.</numerusform>
        </translation>
    </message>
    <message id="restart.notGoingOver" numerus="yes">
        <source>The replaced database and the new one had both changed %n records not sent yet. The replaced database's version, this machine's latest work, stayed; the new database's change did not go over: %1.</source>
        <extracomment>%n = {count}, %1 = {names}</extracomment>
        <translation>
            <numerusform>The replaced database and the new one had both changed %n record not sent yet. The replaced database's version, this machine's latest work, stayed; the new database's change did not go over: %1.</numerusform>
            <numerusform>The replaced database and the new one had both changed %n records not sent yet. The replaced database's version, this machine's latest work, stayed; the new database's change did not go over: %1.</numerusform>
        </translation>
    </message>
    <message id="database.maybeSentSince" numerus="yes">
        <source>The file holds %n records not sent yet that the database in use no longer holds: they may have been sent from this machine since; they would be sent again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>The file holds %n record not sent yet that the database in use no longer holds: it may have been sent from this machine since; it would be sent again.</numerusform>
            <numerusform>The file holds %n records not sent yet that the database in use no longer holds: they may have been sent from this machine since; they would be sent again.</numerusform>
        </translation>
    </message>
    <message id="database.maybeSentSinceNames">
        <source>May be sent again: %1.</source>
        <extracomment>%1 = {names}</extracomment>
        <translation>May be sent again: %1.</translation>
    </message>
    <message id="restart.maybeSentSince" numerus="yes">
        <source>The new database held %n records not sent yet that the replaced one no longer held: they may have been sent from this machine since; they are sent again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>The new database held %n record not sent yet that the replaced one no longer held: it may have been sent from this machine since; it is sent again.</numerusform>
            <numerusform>The new database held %n records not sent yet that the replaced one no longer held: they may have been sent from this machine since; they are sent again.</numerusform>
        </translation>
    </message>
    <message id="database.unreadable" numerus="yes">
        <source>%n records not sent yet of the database in use cannot be read by this program: they are never sent and do not go over into the file.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record not sent yet of the database in use cannot be read by this program: it is never sent and does not go over into the file.</numerusform>
            <numerusform>%n records not sent yet of the database in use cannot be read by this program: they are never sent and do not go over into the file.</numerusform>
        </translation>
    </message>
    <message id="restart.unreadable" numerus="yes">
        <source>%n records not sent yet of the replaced database could not be read by this program: they did not go over and are never sent.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n record not sent yet of the replaced database could not be read by this program: it did not go over and is never sent.</numerusform>
            <numerusform>%n records not sent yet of the replaced database could not be read by this program: they did not go over and are never sent.</numerusform>
        </translation>
    </message>
    <message id="errors.carryIncomplete">
        <source>Replacing would lose a record not sent yet or leave it without what it refers to (%1: %2), so nothing was changed.</source>
        <extracomment>%1 = {what}, %2 = {name}</extracomment>
        <translation>Replacing would lose a record not sent yet or leave it without what it refers to (%1: %2), so nothing was changed.</translation>
    </message>
    <message id="restart.own" numerus="yes">
        <source>The new database itself held %n records not sent yet; this machine sends them after the restart.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>The new database itself held %n record not sent yet; this machine sends it after the restart.</numerusform>
            <numerusform>The new database itself held %n records not sent yet; this machine sends them after the restart.</numerusform>
        </translation>
    </message>
    <message id="restart.ownWaitForPairing" numerus="yes">
        <source>The new database itself held %n records not sent yet; this machine sends them once it is paired again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>The new database itself held %n record not sent yet; this machine sends it once it is paired again.</numerusform>
            <numerusform>The new database itself held %n records not sent yet; this machine sends them once it is paired again.</numerusform>
        </translation>
    </message>
    <message id="restart.ownMadeElsewhere" numerus="yes">
        <source>The new database itself held %n records not sent yet, made on the machine it comes from. Once this machine is paired again it sends them as its own; those sent from there since are sent twice.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>The new database itself held %n record not sent yet, made on the machine it comes from. Once this machine is paired again it sends it as its own; if it was sent from there since, it is sent twice.</numerusform>
            <numerusform>The new database itself held %n records not sent yet, made on the machine it comes from. Once this machine is paired again it sends them as its own; those sent from there since are sent twice.</numerusform>
        </translation>
    </message>
    <message id="restart.databaseAdded">
        <source>%1 was added to the database folder; the database in use was not replaced. The import closed the database until the program starts again: until then, tag printing, loads, proposals and settings do not work.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 was added to the database folder; the database in use was not replaced. The import closed the database until the program starts again: until then, tag printing, loads, proposals and settings do not work.</translation>
    </message>
    <message id="database.keptTitle">
        <source>Replace a kept database?</source>
        <translation>Replace a kept database?</translation>
    </message>
    <message id="database.keptReplaced">
        <source>%1 is the database that was in use before a replace. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 is the database that was in use before a replace. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</translation>
    </message>
    <message id="database.keptForeign">
        <source>%1 is a database that was set aside at a start because it held parts this program does not make. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 is a database that was set aside at a start because it held parts this program does not make. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</translation>
    </message>
    <message id="database.keptNotOpened">
        <source>%1 is a database in use that a start could not open, kept aside when another took its place. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 is a database in use that a start could not open, kept aside when another took its place. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</translation>
    </message>
    <message id="database.existingTitle">
        <source>Replace a database?</source>
        <translation>Replace a database?</translation>
    </message>
    <message id="database.existingFile">
        <source>%1 is already in the database folder. Importing under this name replaces it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 is already in the database folder. Importing under this name replaces it.</translation>
    </message>
    <message id="database.keptUnsent" numerus="yes">
        <source>It holds %n records that were never sent; they are lost when the file is replaced.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>It holds %n record that was never sent; it is lost when the file is replaced.</numerusform>
            <numerusform>It holds %n records that were never sent; they are lost when the file is replaced.</numerusform>
        </translation>
    </message>
    <message id="database.keptAllSent">
        <source>Every record in it was sent.</source>
        <translation>Every record in it was sent.</translation>
    </message>
    <message id="database.keptUnsentUnknown">
        <source>Whether it holds records that were never sent cannot be told: it cannot be read as a database of this program.</source>
        <translation>Whether it holds records that were never sent cannot be told: it cannot be read as a database of this program.</translation>
    </message>
    <message id="database.unsentLeftBehind" numerus="yes">
        <source>%n setting values not sent yet cannot go over: the new database has other settings of the same names. They stay in the replaced database, which is kept in the database folder.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n setting value not sent yet cannot go over: the new database has another setting of the same name. It stays in the replaced database, which is kept in the database folder.</numerusform>
            <numerusform>%n setting values not sent yet cannot go over: the new database has other settings of the same names. They stay in the replaced database, which is kept in the database folder.</numerusform>
        </translation>
    </message>
    <message id="database.importCancelled">
        <source>Import cancelled. Nothing was changed.</source>
        <translation>Import cancelled. Nothing was changed.</translation>
    </message>
    <message id="database.reading">
        <source>Reading %1</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Reading %1</translation>
    </message>
    <message id="database.readingOf">
        <source>Reading %1: %2 of %3</source>
        <extracomment>%1 = {name}, %2 = {received}, %3 = {total}</extracomment>
        <translation>Reading %1: %2 of %3</translation>
    </message>
    <message id="database.fileTooLarge">
        <source>The file is larger than %1, the most an import takes.</source>
        <extracomment>%1 = {bound}</extracomment>
        <translation>The file is larger than %1, the most an import takes.</translation>
    </message>
    <message id="database.noSpace">
        <source>There is not enough free space in the database folder: the import needs %1.</source>
        <extracomment>%1 = {needed}</extracomment>
        <translation>There is not enough free space in the database folder: the import needs %1.</translation>
    </message>
    <message id="database.fileWithLog">
        <source>The file's latest changes are still in the write-ahead log beside it (%1); the file alone would lack them. Let the program that wrote it close it, then import it again.</source>
        <extracomment>%1 = {log}</extracomment>
        <translation>The file's latest changes are still in the write-ahead log beside it (%1); the file alone would lack them. Let the program that wrote it close it, then import it again.</translation>
    </message>
    <message id="database.fileWithJournal">
        <source>A change to the file was cut off: the rollback journal beside it (%1) still holds it, so the file alone is neither as it was nor as it was to be. Let the program that wrote it open and close it, then import it again.</source>
        <extracomment>%1 = {journal}</extracomment>
        <translation>A change to the file was cut off: the rollback journal beside it (%1) still holds it, so the file alone is neither as it was nor as it was to be. Let the program that wrote it open and close it, then import it again.</translation>
    </message>
    <message id="database.notSetAsideRows">
        <source>The database in use could not be opened: records in it that have not been sent yet take each other's place, so it cannot be moved into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</source>
        <translation>The database in use could not be opened: records in it that have not been sent yet take each other's place, so it cannot be moved into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</translation>
    </message>
    <message id="database.notSetAsideMissing">
        <source>The database in use could not be opened: moving its records not sent yet into a new database would lose one of them, so it was not moved. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</source>
        <translation>The database in use could not be opened: moving its records not sent yet into a new database would lose one of them, so it was not moved. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</translation>
    </message>
    <message id="database.notSetAsideModule">
        <source>The database in use could not be opened: one of its tables needs an extension this program does not have, so it cannot be moved into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</source>
        <translation>The database in use could not be opened: one of its tables needs an extension this program does not have, so it cannot be moved into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</translation>
    </message>
    <message id="database.notSetAsideOther">
        <source>The database in use could not be opened: it holds records this program cannot move into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</source>
        <translation>The database in use could not be opened: it holds records this program cannot move into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</translation>
    </message>
    <message id="database.notSetAsideDamaged">
        <source>The database in use could not be opened: it is damaged. Starting again will not change that. Start a new database, or import one in its place: what can be read of its records not sent yet goes over, and the database in use is kept beside it for repair.</source>
        <translation>The database in use could not be opened: it is damaged. Starting again will not change that. Start a new database, or import one in its place: what can be read of its records not sent yet goes over, and the database in use is kept beside it for repair.</translation>
    </message>
    <message id="database.newDatabase">
        <source>Start a new database</source>
        <translation>Start a new database</translation>
    </message>
    <message id="database.newDatabaseSource">
        <source>a new, empty database</source>
        <translation>a new, empty database</translation>
    </message>
    <message id="database.newDatabaseMade">
        <source>A new database is made when the program starts again.</source>
        <translation>A new database is made when the program starts again.</translation>
    </message>
    <message id="database.keptAside" numerus="yes">
        <source>The database in use is kept as %1 with its %n records not sent yet.</source>
        <extracomment>%1 = {file}, %n = {count}</extracomment>
        <translation>
            <numerusform>The database in use is kept as %1 with its %n record not sent yet.</numerusform>
            <numerusform>The database in use is kept as %1 with its %n records not sent yet.</numerusform>
        </translation>
    </message>
    <message id="database.keptAsideUncounted">
        <source>The database in use is kept as %1 with everything it holds; how many of its records have not been sent yet cannot be counted.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>The database in use is kept as %1 with everything it holds; how many of its records have not been sent yet cannot be counted.</translation>
    </message>
    <message id="database.keptAsideForRepair" numerus="yes">
        <source>The database in use is kept as %1 for repair: it cannot be imported back as it is, so its %n records not sent yet will not be sent by this program.</source>
        <extracomment>%1 = {file}, %n = {count}</extracomment>
        <translation>
            <numerusform>The database in use is kept as %1 for repair: it cannot be imported back as it is, so its %n record not sent yet will not be sent by this program.</numerusform>
            <numerusform>The database in use is kept as %1 for repair: it cannot be imported back as it is, so its %n records not sent yet will not be sent by this program.</numerusform>
        </translation>
    </message>
    <message id="database.keptAsideForRepairUncounted">
        <source>The database in use is kept as %1 for repair: it cannot be imported back as it is, so its records not sent yet will not be sent by this program; how many there are cannot be counted.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>The database in use is kept as %1 for repair: it cannot be imported back as it is, so its records not sent yet will not be sent by this program; how many there are cannot be counted.</translation>
    </message>
    <message id="database.notAFile">
        <source>The chosen item is not a regular file (it is a device, a pipe or a folder).</source>
        <translation>The chosen item is not a regular file (it is a device, a pipe or a folder).</translation>
    </message>
    <message id="database.fileUnreadable">
        <source>The file cannot be read.</source>
        <translation>The file cannot be read.</translation>
    </message>
    <message id="fileDialog.lookIn">
        <source>Look in:</source>
        <translation>Look in:</translation>
    </message>
    <message id="fileDialog.fileName">
        <source>File name:</source>
        <translation>File name:</translation>
    </message>
    <message id="fileDialog.fileType">
        <source>Files of type:</source>
        <translation>Files of type:</translation>
    </message>
    <message id="fileDialog.open">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="fileDialog.save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="printer.moveHeadRepeatedly">
        <source>Run head out and in several times</source>
        <translation>Run head out and in several times</translation>
    </message>
    <message id="database.deleteFile">
        <source>Delete %1</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Delete %1</translation>
    </message>
    <message id="database.downloadFile">
        <source>Download %1</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Download %1</translation>
    </message>
</context>
</TS>