// Prints a Parquet file as DuckDB reads it: column names and types, and rows, as JSON.
import { DuckDBInstance } from '@duckdb/node-api'

const db = await DuckDBInstance.create(':memory:')
const con = await db.connect()
const source = `read_parquet('${process.argv[2].replaceAll("'", "''")}')`
const described = await con.runAndReadAll(`DESCRIBE SELECT * FROM ${source}`)
const columns = described.getRowObjects().map(r => ({ name: r.column_name, type: r.column_type }))
const rows = (await con.runAndReadAll(`SELECT * FROM ${source}`)).getRowObjectsJson()
console.log(JSON.stringify({ columns, rows }))
