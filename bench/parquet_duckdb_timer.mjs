// DuckDB's side of bench/parquet_vs_duckdb.py and bench/csv_to_parquet_vs_duckdb.py, with one thread:
//   node parquet_duckdb_timer.mjs read FILE       materialises every column in memory
//   node parquet_duckdb_timer.mjs write IN OUT    loads IN (untimed), then COPY ... TO OUT (snappy)
//   node parquet_duckdb_timer.mjs csv IN OUT      COPY (SELECT * FROM read_csv(IN)) TO OUT (snappy)
//   node parquet_duckdb_timer.mjs csv-folder IN OUT  the csv statement for every .csv file of the
//                                                 folder IN, each to {stem}.parquet in the folder OUT
// Prints wall and CPU seconds of the timed statement.
import { DuckDBInstance } from '@duckdb/node-api'
import { readdirSync } from 'node:fs'
import { join } from 'node:path'
import { performance } from 'node:perf_hooks'

const [mode, src, out] = process.argv.slice(2)
const quote = p => `'${p.replaceAll("'", "''")}'`
const db = await DuckDBInstance.create(':memory:', { threads: '1' })
const con = await db.connect()
const time = async (...statements) => {
  const wall0 = performance.now()
  const cpu0 = process.cpuUsage()
  for (const sql of statements) await con.run(sql)
  const cpu = process.cpuUsage(cpu0)
  console.log(`${((performance.now() - wall0) / 1000).toFixed(6)} ${((cpu.user + cpu.system) / 1e6).toFixed(6)}`)
}
const toParquet = (csv, parquet) =>
  `COPY (SELECT * FROM read_csv(${quote(csv)})) TO ${quote(parquet)} (FORMAT parquet, COMPRESSION snappy)`
if (mode === 'csv-folder') {
  const names = readdirSync(src).filter(n => n.endsWith('.csv')).sort()
  await time(...names.map(n => toParquet(join(src, n), join(out, n.replace(/\.csv$/, '.parquet')))))
} else if (mode === 'csv') {
  await time(toParquet(src, out))
} else if (mode === 'read') {
  await time(`CREATE TABLE t AS SELECT * FROM read_parquet(${quote(src)})`)
} else {
  await con.run(`CREATE TABLE t AS SELECT * FROM read_parquet(${quote(src)})`)
  await time(`COPY t TO ${quote(out)} (FORMAT parquet, COMPRESSION snappy)`)
}
